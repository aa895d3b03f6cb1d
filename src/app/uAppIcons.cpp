#include "uAppIcons.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

void UseIconTheme()
{
    // Platforms without a desktop theme (plain X sessions, the offscreen platform) look nowhere but in
    // the program's resources: add the system's icon folders and pick an installed theme.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome")})
        for (const QString& dir : paths)
            if (QFileInfo::exists(QDir(dir).filePath(theme + QStringLiteral("/index.theme")))) {
                QIcon::setThemeName(theme);
                return;
            }
}

QIcon ThemeIcon(const QString& AsName, QStyle::StandardPixmap AFallback)
{
    return QIcon::fromTheme(AsName, QApplication::style()->standardIcon(AFallback));
}
