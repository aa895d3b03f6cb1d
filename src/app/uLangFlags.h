#pragma once
// Small flags for the language menu, drawn here: one per language identifier the program carries a flag for
// (1028, 1031, 1033, 1036, 1049, 2052, 2070, 3082); any other identifier has none (a null icon).
#include <QIcon>

QIcon LanguageFlag(qint32 AiLocale);
