/*
 * Turns profile text into checked entries and back. TProfileCommandSet holds the writable commands
 * in order, with a case-insensitive index, and keeps the read-only words apart. Parse decodes the
 * bytes as UTF-8 and sorts each line into a plain comment, a tagged read-only or identity comment,
 * or a command line the set must accept. It collects one "line N:" message per fault, and only a
 * parse without faults replaces the caller's profile. ToText writes the four lists back in a fixed
 * order; the static helpers size frames, strip answers and build export headers.
 */
#include "uProfile.h"

#include "uDevice.h"
#include "uDmDatabase.h"
#include "uOrder.h"
#include "uResText.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Both tags are matched against the comment after "#" and trimming; ToText writes a space after
// them, which TaggedEntry's trimming of the word absorbs.
const QString csReadOnlyTag = QStringLiteral("read-only:");
const QString csIdentityTag = QStringLiteral("identity:");

// "CMD=VALUES" after a comment's tag, the command in the set's spelling when it knows it; false when the
// text has no command.
bool TaggedEntry(const QString& AsText, const QString& AsSetSpelling, TProfileEntry& AEntry)
{
    const qsizetype eq = AsText.indexOf(QLatin1Char('='));
    const QString word = AsText.left(eq).trimmed();
    // An eq of -1 (no "=") or 0 (text starting with "=") means there is no command word.
    if (eq <= 0 || word.isEmpty())
        return false;
    AEntry.sCmd = AsSetSpelling.isEmpty() ? word : AsSetSpelling;
    // The values are everything after the first "=", untrimmed, so " NAME= a" gives "NAME" and "
    // a".
    AEntry.sValues = AsText.mid(eq + 1);
    return true;
}

}  // namespace

// Each word counts at its first occurrence only. Empty words and words already indexed or already
// read-only (any case) are skipped, and read-only is decided before identity, so MAC or VER listed
// in AReadOnly stay documented. For AWords {"NAME","name","VER","IP"} and AReadOnly {"ip"}: FWords
// {"NAME"}, FIndex NAME→0, FReadOnly {"IP"}, with AWords' spelling.
TProfileCommandSet::TProfileCommandSet(const QStringList& AWords, const QStringList& AReadOnly)
{
    for (const QString& w : AWords) {
        const QString upper = w.toUpper();
        if (w.isEmpty() || FIndex.contains(upper) || !FindReadOnly(w).isEmpty())
            continue;
        if (AReadOnly.contains(w, Qt::CaseInsensitive)) {
            FReadOnly << w;
            continue;
        }
        if (IsModuleIdentity(w))
            continue;
        FIndex.insert(upper, int(FWords.size()));
        FWords << w;
    }
}

TProfileCommandSet TProfileCommandSet::FromDb(TDmDatabase& ADb)
{
    TOrders orders;
    ADb.DefQueryOrders(orders);
    QStringList words;
    // Only query orders with parameters give words, in the order DefQueryOrders lists them; every
    // other order is left out.
    for (int i = 0; i < orders.Count(); ++i)
        if (const TQueryOrder* q = orders.GetItem(i)->AsQueryOrder(); q && q->Params().Count() > 0)
            words << q->sCmdWord();
    return TProfileCommandSet(words, ADb.QueryReadOnlyCmds());
}

QString TProfileCommandSet::FindReadOnly(const QString& AsWord) const
{
    for (const QString& w : FReadOnly)
        if (w.compare(AsWord, Qt::CaseInsensitive) == 0)
            return w;
    return {};
}

QString TProfileCommandSet::Find(const QString& AsWord) const
{
    const int i = IndexOf(AsWord);
    return i < 0 ? QString() : FWords[i];
}

// Keys are upper-cased, so "name" finds index 0 of "NAME", and Find returns FWords' spelling.
int TProfileCommandSet::IndexOf(const QString& AsWord) const { return FIndex.value(AsWord.toUpper(), -1); }

bool TProfileCommandSet::IsModuleIdentity(const QString& AsWord)
{
    return AsWord.compare(QLatin1String("MAC"), Qt::CaseInsensitive) == 0 || AsWord.compare(QLatin1String("VER"), Qt::CaseInsensitive) == 0;
}

// The read-only check comes first, so a read-only word gets that message even though IndexOf would
// miss it too.
QString TProfileCommandSet::WordProblem(const QString& AsWord) const
{
    if (const QString readOnly = FindReadOnly(AsWord); !readOnly.isEmpty())
        return LoadResText(resProfileReadOnly).arg(readOnly);
    if (IsModuleIdentity(AsWord))
        return LoadResText(resProfileIdentity).arg(AsWord);
    if (IndexOf(AsWord) < 0)
        return LoadResText(resProfileUnknownCmd).arg(AsWord);
    return {};
}

QString TProfile::LineProblem(int AiLineNo, const QString& AsProblem) { return LoadResText(resProfileLineProblem).arg(AiLineNo).arg(AsProblem); }

const TProfileEntry* TProfile::Find(const QString& AsCmd) const
{
    // The comparison is exact and case-sensitive; Parse stores the set's spelling, so callers pass
    // that spelling.
    for (const TProfileEntry& e : Entries)
        if (e.sCmd == AsCmd)
            return &e;
    return nullptr;
}

bool TProfile::DecodeUtf8(const QByteArray& AData, QString& AsText, int& AiBadLine)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    AsText = decoder.decode(AData);
    if (!decoder.hasError()) {
        // The byte-order mark is dropped only when the whole text decoded.
        if (AsText.startsWith(QChar(0xFEFF)))
            AsText.remove(0, 1);
        return true;
    }
    // The line of the first byte sequence that is no UTF-8.
    AiBadLine = 1;
    // Each line is decoded with a fresh decoder. "\n" never occurs inside a multi-byte UTF-8
    // sequence, so the first line that errs holds the first bad sequence.
    for (const QByteArray& line : AData.split('\n')) {
        QStringDecoder one(QStringConverter::Utf8);
        const QString decoded = one.decode(line);
        if (one.hasError())
            return false;
        ++AiBadLine;
    }
    return false;
}

bool TProfile::Parse(const QByteArray& AData, const TProfileCommandSet& ASet, TProfile& AProfile, QStringList& AProblems)
{
    AProblems.clear();
    QString text;
    int badLine = 0;
    if (!DecodeUtf8(AData, text, badLine)) {
        AProblems << LineProblem(badLine, LoadResText(resProfileNotUtf8));
        return false;
    }
    TProfile profile;
    // Command (set's spelling) -> line of its first occurrence; value() gives 0 when it has not
    // been seen yet, because line numbers start at 1.
    QHash<QString, int> seenOn;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        // Only one trailing CR is removed, so CRLF files read like LF files; a CR left inside the
        // line is refused below.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // A comment counts only when "#" is in the first column; " # x" is read as a command line.
        if (line.startsWith(QLatin1Char('#'))) {
            const QString comment = line.mid(1).trimmed();
            TProfileEntry tagged{{}, {}, lineNo};
            if (comment.startsWith(csReadOnlyTag)) {
                const QString rest = comment.mid(csReadOnlyTag.size());
                // The word is looked up among the read-only words to store the set's spelling; an
                // unknown word keeps the file's spelling. A tag with no "CMD=" part falls through
                // to a plain comment.
                if (TaggedEntry(rest, ASet.FindReadOnly(rest.section(QLatin1Char('='), 0, 0).trimmed()), tagged)) {
                    profile.ReadOnly << tagged;
                    continue;
                }
            } else if (comment.startsWith(csIdentityTag)) {
                const QString rest = comment.mid(csIdentityTag.size());
                // Identity words are looked up among the settings, where MAC and VER never are, so
                // those keep the file's spelling.
                if (TaggedEntry(rest, ASet.Find(rest.section(QLatin1Char('='), 0, 0).trimmed()), tagged)) {
                    profile.Identity << tagged;
                    continue;
                }
            }
            profile.Comments << comment;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The faulty line is reported and parsing goes on, so every fault in the file is listed.
        if (eq <= 0) {
            AProblems << LineProblem(lineNo, LoadResText(resProfileNotCmdValues).arg(line));
            continue;
        }
        const QString word = line.left(eq).trimmed();
        const QString values = line.mid(eq + 1);
        // Read-only, identity and unknown words are rejected here, so the cmd that Find returns
        // below is never empty.
        if (const QString problem = ASet.WordProblem(word); !problem.isEmpty()) {
            AProblems << LineProblem(lineNo, problem);
            continue;
        }
        const QString cmd = ASet.Find(word);
        if (const int first = seenOn.value(cmd); first > 0) {
            AProblems << LineProblem(lineNo, LoadResText(resProfileTwice).arg(cmd).arg(first));
            continue;
        }
        // The line is marked as seen before its values are checked, so a repeat counts as a
        // duplicate even when the first line was refused.
        seenOn.insert(cmd, lineNo);
        if (values.contains(QLatin1Char('\r'))) {
            AProblems << LineProblem(lineNo, LoadResText(resProfileLineBreak).arg(cmd));
            continue;
        }
        if (const QString problem = FrameProblem(cmd, values); !problem.isEmpty()) {
            AProblems << LineProblem(lineNo, problem);
            continue;
        }
        profile.Entries << TProfileEntry{cmd, values, lineNo};
    }
    // Any problem discards the whole profile, and AProfile keeps its former content.
    if (!AProblems.isEmpty())
        return false;
    AProfile = profile;
    return true;
}

bool TProfile::Load(const QString& AsFile, const TProfileCommandSet& ASet, TProfile& AProfile, QStringList& AProblems)
{
    QFile file(AsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        AProblems = QStringList{LoadResText(resProfileCannotRead).arg(AsFile, file.errorString())};
        return false;
    }
    return Parse(file.readAll(), ASet, AProfile, AProblems);
}

// Parse reads this order back into the same four lists, but plain comments always come first,
// wherever they stood.
QByteArray TProfile::ToText() const
{
    QString text;
    for (const QString& c : Comments)
        text += QStringLiteral("# ") + c + QLatin1Char('\n');
    for (const TProfileEntry& e : ReadOnly)
        text += QStringLiteral("# %1 %2=%3\n").arg(csReadOnlyTag, e.sCmd, e.sValues);
    for (const TProfileEntry& e : Identity)
        text += QStringLiteral("# %1 %2=%3\n").arg(csIdentityTag, e.sCmd, e.sValues);
    for (const TProfileEntry& e : Entries)
        text += e.sCmd + QLatin1Char('=') + e.sValues + QLatin1Char('\n');
    return text.toUtf8();
}

QStringList TProfile::HeaderFor(const TDevice& ADev, const QDateTime& ATime)
{
    QStringList header{QStringLiteral("ZykCfg parameter profile")};
    // A module with neither MAC nor IP is described as being on the serial line.
    if (!ADev.DsMac().isEmpty() || !ADev.DsIp().isEmpty())
        header << QStringLiteral("module %1 \"%2\" at %3").arg(ADev.DsMac(), ADev.DsName(), ADev.DsIp());
    else
        header << QStringLiteral("module on the serial line");
    if (!ADev.DsVer().isEmpty())
        header << QStringLiteral("version %1").arg(ADev.DsVer());
    // The time is written in UTC, so the header does not depend on the local time zone.
    header << QStringLiteral("exported %1").arg(ATime.toUTC().toString(Qt::ISODate));
    return header;
}

QString TProfile::FrameProblem(const QString& AsCmd, const QString& AsValues)
{
    // The encoded command is counted in UTF-8 bytes, so a non-ASCII character takes more than one;
    // exactly ciMaxFrameBytes still passes.
    const qsizetype bytes = TSaveOrder::EncodeToSend(AsCmd, AsValues).toUtf8().size();
    if (bytes <= ciMaxFrameBytes)
        return {};
    return LoadResText(resProfileFrameTooLong).arg(AsCmd).arg(bytes).arg(ciMaxFrameBytes);
}

QString TProfile::AnswerValues(const QString& AsCmd, const QString& AsAnswer)
{
    QString text = AsAnswer;
    // Every CR and LF is removed, not only the trailing ones, so "+NAME:Pump 3\r\n" gives "Pump
    // 3". An answer without the "+NAME:" head comes back whole, minus its line breaks.
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QString head = QStringLiteral("+%1:").arg(AsCmd);
    if (text.startsWith(head, Qt::CaseInsensitive))
        return text.mid(head.size());
    return text;
}
