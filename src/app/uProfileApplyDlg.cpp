/*
 * Shows a window with the results of writing a profile to modules through the TProfileApply it
 * owns. Start fills a tree with one top-level row per module and one child per command, taken from
 * FApply.Results() in the same order. Each ModuleFinished signal then fills in the matching
 * module's rows and advances the progress counter. ShowProblems is the alternative path, which
 * hides the tree and lists why nothing was written. The window deletes itself when closed.
 */
#include "uProfileApplyDlg.h"

#include "uResText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column positions in the results tree; coCount is also the tree's column count.
enum TeColumn { coModule = 0, coResult, coWritten, coReadBack, coCount };

// Green for confirmed and amber for reads-back; every other outcome falls through the switch and
// gets red.
QColor OutcomeColor(TeApplyOutcome AOutcome)
{
    switch (AOutcome) {
    case aoConfirmed: return QColor(0, 110, 0);
    case aoReadsBack: return QColor(170, 90, 0);
    case aoFailed:
    case aoTimedOut:
    case aoNotSent: break;
    }
    return QColor(190, 0, 0);
}

}  // namespace

TFrmProfileApply::TFrmProfileApply(TSendHub& AHub, QWidget* AParent) : QDialog(AParent), FApply(AHub)
{
    setObjectName(QStringLiteral("FrmProfileApply"));
    setWindowTitle(LoadResText(resProfileTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    FHead = new QLabel(this);
    FHead->setObjectName(QStringLiteral("ProfileHead"));
    FHead->setWordWrap(true);
    layout->addWidget(FHead);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("ProfileResults"));
    FTree->setAccessibleName(LoadResText(resProfileTitle));
    FTree->setColumnCount(coCount);
    FTree->setHeaderLabels({LoadResText(resProfileColModule), LoadResText(resProfileColResult), LoadResText(resProfileColWritten),
                            LoadResText(resProfileColReadBack)});
    FTree->setRootIsDecorated(true);
    FTree->setUniformRowHeights(true);
    FTree->header()->setStretchLastSection(true);
    FTree->setColumnWidth(coModule, 200);
    FTree->setColumnWidth(coResult, 240);
    FTree->setColumnWidth(coWritten, 220);
    layout->addWidget(FTree, 1);
    FProblems = new QPlainTextEdit(this);
    FProblems->setObjectName(QStringLiteral("ProfileProblems"));
    FProblems->setReadOnly(true);
    FProblems->setAccessibleName(LoadResText(resProfileTitle));
    // The problems pane stays hidden unless ShowProblems replaces the tree with it.
    FProblems->hide();
    layout->addWidget(FProblems, 1);
    FProgress = new QLabel(this);
    FProgress->setObjectName(QStringLiteral("ProfileProgress"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(LoadResText(resProfileClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("ProfileClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FProgress, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(&FApply, &TProfileApply::ModuleFinished, this, &TFrmProfileApply::ModuleFinished);
    connect(&FApply, &TProfileApply::Finished, this, &TFrmProfileApply::Finished);
}

// bWritten separates a failure or timeout on read-back, after the value was written, from one
// where the write itself did not succeed.
QString TFrmProfileApply::OutcomeCaption(const TApplyCmdResult& AResult)
{
    switch (AResult.Outcome) {
    case aoConfirmed: return LoadResText(resApplyConfirmed);
    case aoReadsBack: return LoadResText(resApplyReadsBack);
    case aoFailed: return LoadResText(AResult.bWritten ? resApplyReadBackFailed : resApplyFailed);
    case aoTimedOut: return LoadResText(AResult.bWritten ? resApplyReadBackTimedOut : resApplyTimedOut);
    case aoNotSent: break;
    }
    return LoadResText(resApplyNotSent);
}

bool TFrmProfileApply::Start(const QString& AsFile, const QList<TApplyJob>& AJobs)
{
    // The heading is set before FApply.Start, so the file name and module count are shown even if
    // Start refuses.
    FHead->setText(LoadResText(resProfileHead).arg(QDir::toNativeSeparators(AsFile)).arg(AJobs.size()));
    if (!FApply.Start(AJobs))
        return false;
    // The tree is rebuilt only after a successful Start, so top-level row i and its children line
    // up with FApply.Results()[i]; ModuleFinished relies on that alignment.
    FTree->clear();
    FiDone = 0;
    for (const TApplyModuleResult& m : FApply.Results()) {
        auto* module = new QTreeWidgetItem(FTree, {QStringLiteral("%1  %2").arg(m.sMac, m.sIp), LoadResText(resProfileWriting)});
        for (const TApplyCmdResult& c : m.Cmds)
            new QTreeWidgetItem(module, {c.sCmd, LoadResText(resProfileWriting), c.sWritten});
        // With a single module its commands are shown at once; with several, modules stay
        // collapsed until one reports a problem.
        module->setExpanded(AJobs.size() == 1);
    }
    ShowProgress();
    return true;
}

void TFrmProfileApply::ShowProblems(const QString& AsFile, const QStringList& AProblems)
{
    FHead->setText(LoadResText(resProfileRefused).arg(QDir::toNativeSeparators(AsFile)));
    FTree->hide();
    FProblems->setPlainText(AProblems.join(QLatin1Char('\n')));
    FProblems->show();
    FProgress->clear();
}

void TFrmProfileApply::ModuleFinished(int AiJob)
{
    QTreeWidgetItem* module = FTree->topLevelItem(AiJob);
    const TApplyModuleResult& result = FApply.Results()[size_t(AiJob)];
    if (!module)
        return;
    int bad = 0;
    // The loop is bounded by both the child count and the result count, so a mismatch leaves the
    // extra rows untouched.
    for (int i = 0; i < module->childCount() && i < int(result.Cmds.size()); ++i) {
        const TApplyCmdResult& c = result.Cmds[size_t(i)];
        QTreeWidgetItem* item = module->child(i);
        item->setText(coResult, OutcomeCaption(c));
        item->setForeground(coResult, OutcomeColor(c.Outcome));
        // For a failed command with an answer, the read-back column shows that answer instead of
        // the read-back value.
        item->setText(coReadBack, c.Outcome == aoFailed && !c.sAnswer.isEmpty() ? c.sAnswer : c.sReadBack);
        // Anything other than aoConfirmed counts as bad, reads-back included: for 5 commands with
        // one reads-back, the module row shows the bad text with 1 and 5, in red.
        if (c.Outcome != aoConfirmed)
            ++bad;
    }
    const int count = int(result.Cmds.size());
    module->setText(coResult, bad == 0 ? LoadResText(resProfileModuleOk).arg(count) : LoadResText(resProfileModuleBad).arg(bad).arg(count));
    module->setForeground(coResult, bad == 0 ? OutcomeColor(aoConfirmed) : OutcomeColor(aoFailed));
    // A module with a problem opens, so it is seen among many.
    if (bad > 0)
        module->setExpanded(true);
    ++FiDone;
    ShowProgress();
}

void TFrmProfileApply::ShowProgress()
{
    // Shows finished modules over top-level rows, for example 2 and 3 when two of three modules
    // have reported.
    FProgress->setText(LoadResText(resProfileProgress).arg(FiDone).arg(FTree->topLevelItemCount()));
}
