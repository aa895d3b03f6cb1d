#pragma once
// Parameter profiles: a module's settings as a UTF-8 text file that can live in version control. One
// "COMMAND=VALUES" line per command, in the command set's order, the values exactly as the module answered
// them (so "AT+COMMAND=VALUES" puts them back); lines starting with "#" are comments.
//
// A profile holds settings only: actions (commands without parameters, such as a restart) are never read;
// what a module only reports (the command set marks it read-only: its version, its MAC, a link state) and,
// unless asked for, what makes the exported module itself (its name, any value holding its address or MAC)
// stand in comment lines ("# read-only: CMD=VALUES", "# identity: CMD=VALUES") that document the module
// and are never written to another one.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDevice;
class TDmDatabase;

// The commands a profile may hold, in the command set's order.
class TProfileCommandSet {
public:
    TProfileCommandSet() = default;
    // `AWords` in their order; those of `AReadOnly` are read-only, the others settings. Duplicates, and
    // MAC and VER unless read-only, are left out.
    explicit TProfileCommandSet(const QStringList& AWords, const QStringList& AReadOnly = {});
    // The commands of the database that have parameters, in the order a read sends them; those it marks
    // read-only apart.
    static TProfileCommandSet FromDb(TDmDatabase& ADb);

    // The settings: what a profile writes.
    const QStringList& Words() const { return FWords; }
    // What a module only reports: read and documented, never written.
    const QStringList& ReadOnlyWords() const { return FReadOnly; }
    // The set's spelling of a read-only `AsWord` (any case); empty when it is none.
    QString FindReadOnly(const QString& AsWord) const;
    bool IsEmpty() const { return FWords.isEmpty(); }
    // The set's spelling of `AsWord` (any case); empty when the set has no such command.
    QString Find(const QString& AsWord) const;
    // Position in the set's order; -1 when absent.
    int IndexOf(const QString& AsWord) const;
    // MAC and VER: a module's own identity, which no profile writes.
    static bool IsModuleIdentity(const QString& AsWord);
    // Why `AsWord` cannot be a line of a profile; empty when it can.
    QString WordProblem(const QString& AsWord) const;

private:
    QStringList FWords;
    QHash<QString, int> FIndex;  // upper-case word -> position
    QStringList FReadOnly;
};

struct TProfileEntry {
    QString sCmd;
    QString sValues;
    int iLineNo = 0;  // where it stands in its file; 0 when made in memory
};

class TProfile {
public:
    // A module reads one command as one frame of at most this many bytes ("AT+CMD=VALUES\r\n").
    static constexpr int ciMaxFrameBytes = 1024;

    QStringList Comments;  // the text after "# ", in file order
    QList<TProfileEntry> Entries;
    QList<TProfileEntry> ReadOnly;  // "# read-only: CMD=VALUES": what the module reported; never written
    QList<TProfileEntry> Identity;  // "# identity: CMD=VALUES": the exported module's own; never written

    // The entry of `AsCmd` (the set's spelling); nullptr when the profile has none.
    const TProfileEntry* Find(const QString& AsCmd) const;

    // Reads a profile. On bad input: false, and one message per problem ("line N: ..."), nothing kept.
    static bool Parse(const QByteArray& AData, const TProfileCommandSet& ASet, TProfile& AProfile, QStringList& AProblems);
    // Parse() of a file; a file that cannot be read is one problem.
    static bool Load(const QString& AsFile, const TProfileCommandSet& ASet, TProfile& AProfile, QStringList& AProblems);
    // The file's text: "# " comment lines, the read-only and identity comment lines, then one line per
    // entry; UTF-8, LF line ends.
    QByteArray ToText() const;

    // The comment lines naming a module, its firmware version and the time of the export.
    static QStringList HeaderFor(const TDevice& ADev, const QDateTime& ATime);
    // Why "AT+CMD=VALUES" cannot go out as one frame; empty when it can.
    static QString FrameProblem(const QString& AsCmd, const QString& AsValues);
    // The values part of a module's answer to a query: the text after "+CMD:" without CR and LF.
    static QString AnswerValues(const QString& AsCmd, const QString& AsAnswer);
    // "line N: problem", in the active language.
    static QString LineProblem(int AiLineNo, const QString& AsProblem);
    // `AData` as UTF-8 text (a byte-order mark dropped); false with the line of the first bad byte.
    static bool DecodeUtf8(const QByteArray& AData, QString& AsText, int& AiBadLine);
};
