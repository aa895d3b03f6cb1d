#pragma once
// Language identifiers (32-bit numbers such as 2052 for Chinese (PRC) or 1033 for English (United States)),
// as Language.ini names its sections and Cfg.ini remembers the chosen language, mapped to Qt's locales.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <optional>

// The Qt locale of a language identifier, if the table knows it.
std::optional<QLocale> LocaleOfLanguageId(qint32 AiLanguageId);
// The language identifier of a Qt locale: its language and territory, else its language alone; 0 when the
// table has neither. The "C" locale counts as English (United States).
qint32 LanguageIdOfLocale(const QLocale& ALocale);
// The system's default language as an identifier (QLocale::system() through the table).
qint32 SystemLanguageId();
// The language's name in itself with its territory, "Deutsch (Deutschland)"; "<unknown>" for an identifier the
// table does not know.
QString LanguageDisplayName(qint32 AiLanguageId);
// The 8-bit encoding that files of this language were written in on the systems it comes from (a name
// QStringDecoder knows); empty when the table does not know the language.
QByteArray LanguageCodePage(qint32 AiLanguageId);
