#pragma once
// TBatchPanel: the batch sender's panel ("导入"), shown in place of the parameter area while ActionImport is
// down. Top to bottom: the file field with the selected devices' hint; Clear All, Save as, Run, Stop, the
// run's progress and the last message; the column heads; the 24 command rows. It shows TBatchRunner's
// rows and run and forwards every user action to it.
//
// The window makes a panel when ActionImport goes down and destroys it when it comes up; a new panel starts
// with 24 empty rows (a running batch goes on: it holds its own copy of the commands).
#include "uBatchRunner.h"
#include "uCommandFrame.h"

#include <QGroupBox>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TCommandFrame;


class TBatchPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TBatchPanel(TBatchRunner* ARunner, QWidget* AParent = nullptr);

    void Retranslate();

    QComboBox* FileBox() const { return FFile; }
    QLabel* DevsHint() const { return FDevsHint; }
    QLabel* Message() const { return FMessage; }
    QPushButton* ClearAllButton() const { return FClearAll; }
    QPushButton* SaveAsButton() const { return FSaveAs; }
    QPushButton* RunButton() const { return FRun; }
    QPushButton* StopButton() const { return FStop; }
    QProgressBar* Progress() const { return FProgress; }
    QCheckBox* ChooseAllBox() const { return FChooseAll; }
    QCheckBox* EnterAllBox() const { return FEnterAll; }
    TCommandFrame* Frame(int AiKey) const { return FFrames.at(size_t(AiKey)); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    // The file to load, or empty when the user cancelled. A dialog; tests answer it themselves.
    virtual QString AskOpenFile();
    // The file to save to ("*.ini" by default), or empty when the user cancelled.
    virtual QString AskSaveFile();

private:
    void PickAndLoad();
    void Load();
    void SaveAs();
    void Run();
    void ShowRows();
    void ShowRunning(bool AbRunning);
    void ShowSending(int AiKey, int AiNumber, int AiCount);
    void ShowMessage(const QString& AsText);
    void AlignColumns();

    TBatchRunner* FRunner;
    QLabel* FFileLabel = nullptr;
    QComboBox* FFile = nullptr;
    QLabel* FDevsHint = nullptr;
    QPushButton* FClearAll = nullptr;
    QPushButton* FSaveAs = nullptr;
    QPushButton* FRun = nullptr;
    QPushButton* FStop = nullptr;
    QProgressBar* FProgress = nullptr;
    QLabel* FMessage = nullptr;
    QCheckBox* FChooseAll = nullptr;
    QLabel* FHexHead = nullptr;
    QCheckBox* FEnterAll = nullptr;
    QLabel* FNoHead = nullptr;
    QLabel* FDelayHead = nullptr;
    QScrollArea* FScroll = nullptr;
    std::vector<TCommandFrame*> FFrames;
};

