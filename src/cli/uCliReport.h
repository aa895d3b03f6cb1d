#pragma once
// A report file a subcommand was asked to write (--csv, --report): written whole or not at all, and never
// lost when it cannot be written.
#include <QByteArray>
#include <QString>

class TCliContext;

// Writes `AData` to `AsFile`. When it cannot, says why on stderr and puts the data elsewhere: on standard
// output, or with --json (whose standard output holds records only) in a file of the temporary folder that
// a warning and the summary ("saved_to") name. False then: the caller exits with ciExitNotSaved.
bool CliSaveReport(TCliContext& ACtx, const QString& AsFile, const QByteArray& AData, const QString& AsWhat);
