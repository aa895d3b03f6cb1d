#pragma once
// TFrmProfileApply: the window of one "Apply profile…" run: per module a row with its summary and under it
// one row per command with its result, the value written and the value read back, filled in as each module
// finishes; or, for a profile that was refused, its problems and nothing else.
#include "uProfileApply.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TSendHub;

class TFrmProfileApply : public QDialog {
    Q_OBJECT
public:
    TFrmProfileApply(TSendHub& AHub, QWidget* AParent = nullptr);

    // Writes the jobs' entries and shows each module's results as they come; false when the run could not
    // start (a module left the transceiver), which the window then says.
    bool Start(const QString& AsFile, const QList<TApplyJob>& AJobs);
    // A refused profile: its problems; nothing is sent.
    void ShowProblems(const QString& AsFile, const QStringList& AProblems);

    QTreeWidget* ResultTree() const { return FTree; }
    QLabel* HeadLabel() const { return FHead; }
    QLabel* ProgressLabel() const { return FProgress; }
    QPlainTextEdit* ProblemView() const { return FProblems; }
    bool bRunning() const { return FApply.bRunning(); }

    // The result's text in the active language.
    static QString OutcomeCaption(const TApplyCmdResult& AResult);

signals:
    // Every module has its results.
    void Finished();

private:
    void ModuleFinished(int AiJob);
    void ShowProgress();

    TProfileApply FApply;
    QLabel* FHead = nullptr;
    QLabel* FProgress = nullptr;
    QTreeWidget* FTree = nullptr;
    QPlainTextEdit* FProblems = nullptr;
    int FiDone = 0;
};
