// Building a device's query orders from the command set.
#include "uDmDatabase.h"

#include "uOrder.h"

void TDmDatabase::DefQueryOrders(TOrders& AOrders)
{
    const TDbCursor rows = QueryCCP();
    AOrders.Clear();
    for (int row = 0; row < rows.RowCount(); ++row) {
        const QString cmdName = rows.Value(row, QStringLiteral("cmd_name"));
        const QString paramName = rows.Value(row, QStringLiteral("param_name"));
        // The rows without a parameter collapse into one, carrying an arbitrary command; such commands
        // (restart, factory reset, leave configuration mode) are actions, and reading must never send them.
        if (cmdName.isEmpty() || paramName.isEmpty())
            continue;
        TQueryOrder* order = AOrders.FindQueryCmd(cmdName);
        if (!order) {
            order = AOrders.AddQuery(cmdName);
            order->setsCatg(rows.Value(row, QStringLiteral("cmd_own_category")));
        }
        TOdrParam* param = order->Params().Add();
        param->setsParamName(paramName);
        param->setsParamCaption(rows.Value(row, QStringLiteral("param_caption")));
        param->setsParamCaptionEn(rows.Value(row, QStringLiteral("param_caption_en")));
        param->setsParamHint(rows.Value(row, QStringLiteral("param_hint")));
        param->setsParamType(rows.Value(row, QStringLiteral("param_type")));
        param->setsParamOptional(rows.Value(row, QStringLiteral("param_optional")));
        param->setsParamDef(rows.Value(row, QStringLiteral("param_def")));
        param->setsParamOwnCmd(rows.Value(row, QStringLiteral("param_own_cmd")));
    }
}
