#include "uGridProfile.h"

#include "uParamGridModel.h"

TProfile GridProfile(const TParamGridModel& AGrid, const TProfileCommandSet& ASet, const TDevice& ADev, const QDateTime& ATime, QStringList& ANotRead)
{
    TProfile profile;
    profile.Comments = TProfile::HeaderFor(ADev, ATime);
    ANotRead.clear();
    for (const QModelIndex& row : AGrid.FlatRows()) {
        if (!AGrid.bIsCommandRow(row))
            continue;
        const QString cmd = ASet.Find(AGrid.GetsCmdWordByGridRow(row));
        if (cmd.isEmpty())
            continue;
        if (AGrid.ContentStyle(row) == csQueryResultSuccess)
            profile.Entries << TProfileEntry{cmd, AGrid.GetsParamsByGridRow(row), 0};
        else
            ANotRead << cmd;
    }
    std::stable_sort(profile.Entries.begin(), profile.Entries.end(),
                     [&ASet](const TProfileEntry& a, const TProfileEntry& b) { return ASet.IndexOf(a.sCmd) < ASet.IndexOf(b.sCmd); });
    std::stable_sort(ANotRead.begin(), ANotRead.end(), [&ASet](const QString& a, const QString& b) { return ASet.IndexOf(a) < ASet.IndexOf(b); });
    for (const QString& cmd : ANotRead)
        profile.Comments << QStringLiteral("%1 not read").arg(cmd);
    return profile;
}
