#pragma once
// The command words read and write accept: those of the command database, checked before anything is sent
// (a word that is no command would otherwise go out as "AT+WORD" to the module).
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TCliContext;
class TDmDatabase;

class TCliCommandSet {
public:
    // The commands of `ADb`, and which of them are actions (commands without parameters, and quick actions
    // that send their own name) with their caption.
    explicit TCliCommandSet(TDmDatabase& ADb);

    bool IsEmpty() const { return FCommands.isEmpty(); }
    // Why `AsWord` cannot be read (`AbRead`) or written: no command of the set, or an action; empty when it can.
    QString Refusal(const QString& AsWord, bool AbRead, const QString& AsDbFile) const;

private:
    QSet<QString> FCommands;          // upper case
    QHash<QString, QString> FActions; // upper case, with the quick action's caption when there is one
};

// Checks the command words against the command database before anything is sent. Without a database the
// words go out as given, after a warning. False after Fail() (exit status in AiExit).
bool CliCheckCommandWords(TCliContext& ACtx, const QStringList& AWords, bool AbRead, int& AiExit);
