#pragma once
// Provisioning sheets: per-module values over a profile. A CSV file (comma- or semicolon-separated, fields
// in double quotes where they hold the separator) whose first column is a module's MAC and whose other
// columns are commands; a module's cell overrides the profile's values of that command for that module, an
// empty cell leaves the profile's values. A sheet is taken whole or not at all: every problem is reported
// and nothing of a sheet with problems is used.
#include "uProfile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TSheetRow {
    QString sMac;                    // 12 upper-case hex digits
    QHash<QString, QString> Values;  // command (the set's spelling) -> values, non-empty cells only
    int iLineNo = 0;
};

class TProvisionSheet {
public:
    QStringList Commands;  // the header's commands, in column order
    QList<TSheetRow> Rows;

    // Reads a sheet. On bad input: false and one message per problem ("line N: ..."), nothing kept.
    static bool Parse(const QByteArray& AData, const TProfileCommandSet& ASet, TProvisionSheet& ASheet, QStringList& AProblems);
    static bool Load(const QString& AsFile, const TProfileCommandSet& ASet, TProvisionSheet& ASheet, QStringList& AProblems);

    // What one module is written: the profile's entries with the row's values over them, and the row's
    // commands the profile lacks, all in the command set's order.
    static QList<TProfileEntry> Merged(const TProfile& AProfile, const TSheetRow& ARow, const TProfileCommandSet& ASet);

    // A MAC with or without separators as 12 upper-case hex digits; empty when the text is no MAC.
    static QString NormalizedMac(const QString& AsText);
    // One CSV field: quoted when it holds a comma, a quote, a semicolon or a line break.
    static QString CsvField(const QString& AsText);
};
