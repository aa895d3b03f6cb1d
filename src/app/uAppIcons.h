#pragma once
// Icons from the desktop's freedesktop icon theme, with the style's own pictures where the theme has none.
#include <QIcon>
#include <QStyle>

// Chooses an installed theme when the platform names none (plain X sessions, the offscreen platform).
void UseIconTheme();
// The theme's icon `AsName`, else the style's `AFallback`.
QIcon ThemeIcon(const QString& AsName, QStyle::StandardPixmap AFallback);
