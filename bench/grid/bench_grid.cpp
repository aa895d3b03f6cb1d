// Building and showing the parameter grid for the shipped command set and for sets 10 and 100 times larger
// (copies of every category, command and parameter under new names, in temporary SQLite files), against a
// bare QTreeWidget filled with the same rows and cells, measured in the same run. Prints the cost per row at
// each size; a flat cost (100x within 1.3 times the 10x figure) shows the grid grows linearly.
#include "uDevice.h"
#include "uDmDatabase.h"
#include "uParamGridModel.h"
#include "uParamGridView.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int ciFactors[] = {1, 10, 100};
constexpr int ciRuns = 7;
const QSize cViewSize(760, 900);

// Adds `AiFactor - 1` renamed copies of the shipped categories, commands and parameters.
bool Grow(TDmDatabase& ADb, int AiFactor)
{
    if (AiFactor <= 1)
        return true;
    QString sql = QStringLiteral("BEGIN;"
                                 "CREATE TEMP TABLE c0 AS SELECT * FROM category;"
                                 "CREATE TEMP TABLE m0 AS SELECT * FROM cmd;"
                                 "CREATE TEMP TABLE p0 AS SELECT * FROM param;");
    for (int k = 1; k < AiFactor; ++k)
        sql += QStringLiteral(
                   "INSERT INTO category (catg_name, catg_caption, catg_caption_en, catg_hint, catg_own_category, "
                   "catg_order, catg_enable, catg_visible, catg_expand) SELECT catg_name || '_%1', catg_caption || ' %1', "
                   "catg_caption_en || ' %1', catg_hint, CASE catg_own_category WHEN 'Dev' THEN 'Dev' ELSE "
                   "catg_own_category || '_%1' END, catg_order + %1 * 100, catg_enable, catg_visible, catg_expand FROM c0;"
                   "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) SELECT cmd_name || '_%1', "
                   "cmd_own_category || '_%1', cmd_order + %1 * 1000 FROM m0;"
                   "INSERT INTO param (param_name, param_caption, param_caption_en, param_hint, param_type, "
                   "param_optional, param_def, param_own_cmd, param_order) SELECT param_name || '_%1', param_caption, "
                   "param_caption_en, param_hint, param_type, param_optional, param_def, param_own_cmd || '_%1', "
                   "param_order FROM p0;")
                   .arg(k);
    sql += QStringLiteral("COMMIT;");
    return ADb.Db().ExecBatch(sql);
}

// Lays the view out and paints it now, as its first showing would.
void Show(QWidget& AView)
{
    QApplication::processEvents();
    AView.repaint();
}

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double MsOf(const std::function<void()>& AWork)
{
    QElapsedTimer clock;
    clock.start();
    AWork();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The same rows and cells in a QTreeWidget: categories with their caption, command rows with the captions and
// one text per editor; collapsed where the grid is.
void FillPeer(QTreeWidget& ATree, const TParamGridModel& AModel, const QModelIndex& AParent, QTreeWidgetItem* AItem)
{
    for (int r = 0; r < AModel.rowCount(AParent); ++r) {
        const QModelIndex row = AModel.index(r, 0, AParent);
        auto* item = AItem ? new QTreeWidgetItem(AItem) : new QTreeWidgetItem(&ATree);
        item->setText(0, row.data().toString());
        for (int e = 0; e < AModel.EditorCount(row); ++e)
            item->setText(1 + e, AModel.EditorIndex(row, e).data().toString());
        FillPeer(ATree, AModel, row, item);
        if (AModel.bIsCategoryRow(row))
            item->setExpanded(AModel.bExpanded(row));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-6s %8s %12s %12s %12s %12s %12s %8s\n", "size", "rows", "grid ms", "(model ms)", "grid us/row", "peer ms",
                "peer us/row", "ratio");
    double perRow10 = 0;
    double perRow100 = 0;
    for (const int factor : ciFactors) {
        QTemporaryDir dir;
        TDmDatabase db;
        if (!QFile::copy(QStringLiteral(ZYK_DATA_DB), dir.filePath(QStringLiteral("data.db"))) ||
            db.Open(dir.path()) != TDmDatabase::orOk || !Grow(db, factor)) {
            std::fprintf(stderr, "cannot make the %dx command set: %s\n", factor, qPrintable(db.sLastError()));
            return 1;
        }
        TSendHub hub;
        auto trx = std::make_unique<TUdpTrx>();
        TDevice* dev = trx->GetDevices()->AddEx(QStringLiteral("10.0.0.5"), QStringLiteral("AABBCCDDEEFF"),
                                                QStringLiteral("m"), QStringLiteral("1"), TrBinding{});
        hub.SetTrx(std::move(trx));
        db.DefQueryOrders(dev->Orders());

        std::vector<double> grid;
        std::vector<double> peer;
        std::vector<double> modelOnly;
        int rows = 0;
        for (int run = 0; run < ciRuns; ++run) {
            // The view and the model made once per run, as the window holds them; the build is the cost.
            TParamGridModel model(db, hub);
            TParamGridView view(&model);
            view.resize(cViewSize);
            view.show();
            Show(view);
            grid.push_back(MsOf([&] {
                model.BuildParamGrid(dev);
                Show(view);
            }));
            rows = int(model.FlatRows().size());
            // The model's share: the same build with no view attached.
            TParamGridModel bare(db, hub);
            modelOnly.push_back(MsOf([&] { bare.BuildParamGrid(dev); }));
            QTreeWidget tree;
            tree.resize(cViewSize);
            tree.show();
            Show(tree);
            peer.push_back(MsOf([&] {
                tree.setColumnCount(model.columnCount());
                FillPeer(tree, model, {}, nullptr);
                Show(tree);
            }));
        }
        hub.SetTrx(nullptr);
        const double g = Median(grid);
        const double p = Median(peer);
        const double gPerRow = g * 1000 / rows;
        std::printf("%-6s %8d %12.2f %12.2f %12.2f %12.2f %12.2f %8.2f\n", qPrintable(QStringLiteral("%1x").arg(factor)), rows,
                    g, Median(modelOnly), gPerRow, p, p * 1000 / rows, g / p);
        if (factor == 10)
            perRow10 = gPerRow;
        if (factor == 100)
            perRow100 = gPerRow;
    }
    std::printf("grid cost per row, 100x against 10x: %.2f (goal <= 1.3)\n", perRow100 / perRow10);
    return 0;
}
