/*
 * Builds an exportable profile from the grid's command rows. Each row's command word is looked up
 * among the set's settable commands first, then among its read-only ones. Answered rows are added
 * through TProfileExport, and unanswered settable ones are collected as not read. Entries,
 * identity lines and the not-read list all end up in the set's order.
 */
#include "uGridProfile.h"

#include "uParamGridModel.h"
#include "uProfileExport.h"

TProfile GridProfile(const TParamGridModel& AGrid, const TProfileCommandSet& ASet, const TDevice& ADev, const QDateTime& ATime, QStringList& ANotRead,
                     bool AbWithIdentity)
{
    TProfile profile;
    profile.Comments = TProfile::HeaderFor(ADev, ATime);
    ANotRead.clear();
    for (const QModelIndex& row : AGrid.FlatRows()) {
        if (!AGrid.bIsCommandRow(row))
            continue;
        const QString word = AGrid.GetsCmdWordByGridRow(row);
        const QString setting = ASet.Find(word);
        const QString cmd = setting.isEmpty() ? ASet.FindReadOnly(word) : setting;
        if (cmd.isEmpty())
            continue;
        if (AGrid.ContentStyle(row) == csQueryResultSuccess)
            TProfileExport::Add(profile, ASet, ADev, cmd, AGrid.GetsParamsByGridRow(row), AbWithIdentity);
        else if (!setting.isEmpty())
            ANotRead << cmd;
    }
    // Stable sorting keeps grid order among commands of equal index. For example, a grid holding B
    // before A, with A first in the set, yields A, B.
    const auto bySet = [&ASet](const TProfileEntry& a, const TProfileEntry& b) { return ASet.IndexOf(a.sCmd) < ASet.IndexOf(b.sCmd); };
    std::stable_sort(profile.Entries.begin(), profile.Entries.end(), bySet);
    std::stable_sort(profile.Identity.begin(), profile.Identity.end(), bySet);
    std::stable_sort(ANotRead.begin(), ANotRead.end(), [&ASet](const QString& a, const QString& b) { return ASet.IndexOf(a) < ASet.IndexOf(b); });
    for (const QString& cmd : ANotRead)
        profile.Comments << QStringLiteral("%1 not read").arg(cmd);
    return profile;
}
