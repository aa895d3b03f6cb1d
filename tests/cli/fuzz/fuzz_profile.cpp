// libFuzzer target: a profile and a provisioning sheet as a user may hand them over, arbitrary bytes. A
// profile that reads writes out as text that reads back the same; what a sheet keeps is what its rules
// promise (MACs of 12 upper-case hex digits, commands of the set, each module once).
#include "fuzz_check.h"
#include "uProfile.h"
#include "uProvisionSheet.h"

#include <QSet>

namespace {

// Built once, on the first call, and shared by Profile and Sheet, so every input is judged against
// the same eight commands.
const TProfileCommandSet& CommandSet()
{
    static const TProfileCommandSet set(QStringList{QStringLiteral("WANN"), QStringLiteral("DNS"), QStringLiteral("UART"), QStringLiteral("MID"),
                                                    QStringLiteral("SOCK"), QStringLiteral("HEARTDT"), QStringLiteral("MAC"), QStringLiteral("VER")});
    return set;
}

// Parses the bytes as a profile. A refused parse must report problems and keep no entries. An
// accepted one must hold each command once, in the set's spelling, with values that fit one frame,
// and must come back unchanged through ToText and a second Parse.
void Profile(const QByteArray& AData)
{
    TProfile profile;
    QStringList problems;
    const bool ok = TProfile::Parse(AData, CommandSet(), profile, problems);
    Check(ok == problems.isEmpty(), "a profile is refused with problems, and only then");
    if (!ok) {
        Check(profile.Entries.isEmpty(), "nothing is kept of a refused profile");
        return;
    }
    QSet<QString> seen;
    for (const TProfileEntry& e : profile.Entries) {
        // Find is asked for the entry's own command and must hand back that same text, so only the
        // set's spelling of a command is kept.
        Check(CommandSet().Find(e.sCmd) == e.sCmd, "an entry's command is the set's spelling");
        Check(!TProfileCommandSet::IsModuleIdentity(e.sCmd), "no entry writes a module's identity");
        Check(!e.sValues.contains(QLatin1Char('\n')) && !e.sValues.contains(QLatin1Char('\r')), "a value holds no line break");
        Check(TProfile::FrameProblem(e.sCmd, e.sValues).isEmpty(), "every entry goes out as one frame");
        Check(e.iLineNo >= 1, "an entry names its line");
        seen.insert(e.sCmd);
    }
    // seen is a set, so its size equals the number of entries only when no command repeats.
    Check(seen.size() == profile.Entries.size(), "each command once");
    TProfile again;
    // problems is empty at this point because the first parse was accepted.
    Check(TProfile::Parse(profile.ToText(), CommandSet(), again, problems), "a written profile reads back");
    Check(again.Entries.size() == profile.Entries.size(), "as many entries read back");
    // Entries are compared by index, so their order must survive the round trip too; iLineNo is
    // not compared.
    for (qsizetype i = 0; i < again.Entries.size(); ++i)
        Check(again.Entries[i].sCmd == profile.Entries[i].sCmd && again.Entries[i].sValues == profile.Entries[i].sValues, "the same entries read back");
}

// Parses the same bytes as a provisioning sheet: refused with problems and no rows, or kept with
// rows that obey the sheet's rules.
void Sheet(const QByteArray& AData)
{
    TProvisionSheet sheet;
    QStringList problems;
    const bool ok = TProvisionSheet::Parse(AData, CommandSet(), sheet, problems);
    Check(ok == problems.isEmpty(), "a sheet is refused with problems, and only then");
    if (!ok) {
        Check(sheet.Rows.isEmpty(), "nothing is kept of a refused sheet");
        return;
    }
    QSet<QString> macs;
    for (const TSheetRow& row : sheet.Rows) {
        // NormalizedMac must leave the MAC as it is, and the length check rules out a MAC that
        // normalizes to itself but is the wrong size.
        Check(TProvisionSheet::NormalizedMac(row.sMac) == row.sMac && row.sMac.size() == 12, "a row's MAC is 12 upper-case hex digits");
        macs.insert(row.sMac);
        for (auto it = row.Values.constBegin(); it != row.Values.constEnd(); ++it) {
            Check(sheet.Commands.contains(it.key()) && CommandSet().Find(it.key()) == it.key(), "a row's command is a header's, of the set");
            Check(!it.value().isEmpty(), "only filled cells are kept");
        }
        // Merging a row over an empty profile must give each merged command the row's own value;
        // commands of the row that the merge leaves out are not checked here.
        TProfile empty;
        for (const TProfileEntry& e : TProvisionSheet::Merged(empty, row, CommandSet()))
            Check(row.Values.value(e.sCmd) == e.sValues, "a merge over nothing gives the row's values");
    }
    // macs is a set, so a MAC on two rows makes it smaller than the row count.
    Check(macs.size() == sheet.Rows.size(), "each module once");
}

}  // namespace

// Every input goes to both parsers, so one corpus exercises the profile reader and the sheet
// reader alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray data = Bytes(AData, ASize);
    Profile(data);
    Sheet(data);
    return 0;
}
