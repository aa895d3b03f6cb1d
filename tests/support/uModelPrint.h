/*
 * Strings print in quotes with \r and \n shown as escapes, so a line-ending difference is visible
 * in a failure message; a list prints as [a, b], with each item going through the string printer.
 */
#pragma once
// Readable QString and QStringList values in GoogleTest messages.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"';
    for (const QChar c : s) {
        if (c == QLatin1Char('\r'))
            *os << "\\r";
        else if (c == QLatin1Char('\n'))
            *os << "\\n";
        else
            *os << QString(c).toStdString();
    }
    *os << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (k > 0)
            *os << ", ";
        PrintTo(list[k], os);
    }
    *os << ']';
}
