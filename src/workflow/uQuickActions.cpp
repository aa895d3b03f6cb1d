/*
 * Turns each row of the perform query into a quick action, made once and keyed by name. Build
 * makes the action's command text, adds a row-menu entry, appends both to the lists and announces
 * the action. On every call it then refreshes the caption of each row. FActions and FMenuEntries
 * are appended together, so an action's index also finds its menu entry. SendToSelected looks an
 * action up by name and hands its command to the current transceiver.
 */
#include "uQuickActions.h"

#include "uDevListLogic.h"
#include "uDmDatabase.h"
#include "uParamGridModel.h"
#include "uSendHub.h"

TQuickActions::TQuickActions(TDmDatabase& ADb, TSendHub& AHub, TDevListLogic& ADevList, const TParamGridModel& AGrid,
                             QObject* AOwner)
    : QObject(AOwner), FDb(ADb), FHub(AHub), FDevList(ADevList), FGrid(AGrid)
{
}

QString TQuickActions::CommandText(const QString& AsName, const QString& AsContent)
{
    // For name "RST" with empty content this gives "AT+RST\r".
    if (AsContent.isEmpty())
        return QStringLiteral("AT+%1\r").arg(AsName);
    QString text = AsContent;
    // Example: "AT+X[0D][0a]" becomes "AT+X\r\n".
    text.replace(QStringLiteral("[0d]"), QStringLiteral("\r"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("[0a]"), QStringLiteral("\n"), Qt::CaseInsensitive);
    return text;
}

int TQuickActions::IndexOf(const QString& AsName) const
{
    for (int i = 0; i < FActions.size(); ++i)
        if (FActions[i].sName == AsName)
            return i;
    return -1;
}

const TrQuickAction* TQuickActions::Find(const QString& AsName) const
{
    const int index = IndexOf(AsName);
    return index < 0 ? nullptr : &FActions[index];
}

void TQuickActions::Build()
{
    const TDbCursor rows = FDb.QueryPfm();
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString name = rows.Value(r, QStringLiteral("pfm_name"));
        const QString caption = FGrid.LocalizedCaption(ButtonName(name), rows.Value(r, QStringLiteral("pfm_caption")),
                                                       rows.Value(r, QStringLiteral("pfm_caption_en")));
        // An action that already exists keeps the command and bold style it was made with, even
        // when its row has changed; only its caption follows the row.
        int index = IndexOf(name);
        if (index < 0) {
            TrQuickAction action{name, CommandText(name, rows.Value(r, QStringLiteral("pfm_content"))),
                                 rows.Value(r, QStringLiteral("pfm_bolda")).toInt() == 1, caption};
            // Without a callback the row menu sends the entry's hint to its device.
            FMenuEntries.append(FDevList.AddMenuEntry({caption, action.sCommand, {}}));
            FActions.append(action);
            // This index is also the new entry's position in FMenuEntries, because both lists grew
            // in this same step.
            index = int(FActions.size()) - 1;
            emit ActionAdded(action);
        }
        FActions[index].sCaption = caption;
        FDevList.SetMenuEntryCaption(FMenuEntries[index], caption);
        emit CaptionChanged(name, caption);
    }
}

void TQuickActions::SendToSelected(const QString& AsName)
{
    const TrQuickAction* action = Find(AsName);
    // Nothing is sent when the name has no action or there is no transceiver.
    ISend* send = FHub.Send();
    if (action && send)
        send->SendStrToDevs(action->sCommand);
}
