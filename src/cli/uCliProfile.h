#pragma once
// What export, diff and apply share: the command set of profiles, reading a profile's commands from a
// module, and writing a file with standard output as the fall-back.
#include "uCliContext.h"
#include "uProfile.h"

// The profile commands of the command database; false after Fail() (the exit status in AiExit).
bool CliProfileCommands(TCliContext& ACtx, TProfileCommandSet& ASet, int& AiExit);

struct TCliReadValue {
    QString sCmd;
    QString sValues;  // what the module answered, when it did
    TOrderStatus Status = osUnExecuted;
};
// Reads `AWords` from the module, each one also after another failed; results in order.
QList<TCliReadValue> CliReadValues(TCliContext& ACtx, TDevice* ADev, const QStringList& AWords);

// Writes `AData` to `AsFile` whole or not at all. When it cannot, says why on stderr, puts the data
// elsewhere (standard output, or with --json a file the summary names) and returns false: nothing is lost.
bool CliSaveOrPrint(TCliContext& ACtx, const QString& AsFile, const QByteArray& AData, const QString& AsWhat);

// Prints a file's problems, one per line, with the file's name; returns ciExitUsage.
int CliFileProblems(TCliContext& ACtx, const QString& AsFile, const QStringList& AProblems);
