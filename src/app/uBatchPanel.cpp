/*
 * Builds the batch panel: a file field, a button row with progress and message, column heads and a
 * scrolling list of ciBatchRows command frames. The panel keeps no row data itself: each frame's
 * edits go straight to the runner's SetRow, the buttons call the runner, and the runner's
 * RowsChanged, RunningChanged, Sending and DevsHintChanged signals redraw the frames, the buttons,
 * the progress bar and the hint. Loading, saving and running report their error text into the
 * message label, which an empty text clears. Retranslate resets every caption and then realigns
 * the columns, because the heads' widths follow their texts.
 */
#include "uBatchPanel.h"

#include "uCommandFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString csFilter = QStringLiteral("Bin File (*.ini);;All File (*)");
}  // namespace

TBatchPanel::TBatchPanel(TBatchRunner* ARunner, QWidget* AParent) : QGroupBox(AParent), FRunner(ARunner)
{
    setObjectName(QStringLiteral("cxGroupBoxImport"));
    auto* layout = new QVBoxLayout(this);

    auto* fileLine = new QHBoxLayout;
    FFileLabel = new QLabel(this);
    FFile = new QComboBox(this);
    FFile->setObjectName(QStringLiteral("cxComboBoxImport"));
    FFile->setEditable(true);
    // A typed file name is not added to the drop-down list.
    FFile->setInsertPolicy(QComboBox::NoInsert);
    FFile->setMinimumContentsLength(24);
    FFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The filter below turns a left click in the field into picking a file.
    FFile->lineEdit()->installEventFilter(this);
    FFileLabel->setBuddy(FFile);
    FDevsHint = new QLabel(this);
    FDevsHint->setObjectName(QStringLiteral("lblDevsHint"));
    FDevsHint->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    // Two MACs and the hint make a long line: it wraps rather than widen the window.
    FDevsHint->setWordWrap(true);
    fileLine->addWidget(FFileLabel);
    fileLine->addWidget(FFile, 1);
    fileLine->addWidget(FDevsHint, 1);
    layout->addLayout(fileLine);

    auto* buttonLine = new QHBoxLayout;
    FClearAll = new QPushButton(this);
    FClearAll->setObjectName(QStringLiteral("cxButtonClearall"));
    FSaveAs = new QPushButton(this);
    FSaveAs->setObjectName(QStringLiteral("cxButtonSaveas"));
    FRun = new QPushButton(this);
    FRun->setObjectName(QStringLiteral("cxButtonRun"));
    FStop = new QPushButton(this);
    FStop->setObjectName(QStringLiteral("cxButtonStop"));
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("BatchProgress"));
    // While sending row 3 of 10 the bar reads "3 / 10"; idle, it holds 0 of 1 with its text
    // hidden.
    FProgress->setFormat(QStringLiteral("%v / %m"));
    FProgress->setRange(0, 1);
    FProgress->setValue(0);
    FProgress->setTextVisible(false);
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("BatchMessage"));
    FMessage->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    FMessage->setWordWrap(true);
    for (QPushButton* b : {FClearAll, FSaveAs, FRun, FStop})
        buttonLine->addWidget(b);
    buttonLine->addWidget(FProgress);
    buttonLine->addWidget(FMessage, 1);
    layout->addLayout(buttonLine);

    auto* heads = new QHBoxLayout;
    // The scroll bar is always shown, so adding its width to the right margin keeps each head
    // above its column whether or not the rows overflow.
    heads->setContentsMargins(2, 0, 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    FChooseAll = new QCheckBox(this);
    FChooseAll->setObjectName(QStringLiteral("cxCheckBoxChooseAll"));
    FHexHead = new QLabel(this);
    FEnterAll = new QCheckBox(this);
    FEnterAll->setObjectName(QStringLiteral("cxCheckBoxEnterAll"));
    FNoHead = new QLabel(this);
    FDelayHead = new QLabel(this);
    heads->addWidget(FChooseAll);
    heads->addStretch(1);
    heads->addWidget(FHexHead);
    heads->addWidget(FEnterAll);
    heads->addWidget(FNoHead);
    heads->addWidget(FDelayHead);
    layout->addLayout(heads);

    // 24 rows rarely fit the space the parameter area leaves: they scroll.
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* rows = new QWidget(FScroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (int k = 0; k < ciBatchRows; ++k) {
        auto* frame = new TCommandFrame(k, rows);
        rowsLayout->addWidget(frame);
        FFrames.push_back(frame);
        // Frame k is created with key k, so FFrames[k] is the frame whose iKey() is k.
        connect(frame, &TCommandFrame::RowEdited, FRunner, &TBatchRunner::SetRow);
    }
    rowsLayout->addStretch(1);
    FScroll->setWidget(rows);
    layout->addWidget(FScroll, 1);

    connect(FFile->lineEdit(), &QLineEdit::returnPressed, this, &TBatchPanel::Load);
    connect(FClearAll, &QPushButton::clicked, FRunner, &TBatchRunner::ClearAll);
    connect(FSaveAs, &QPushButton::clicked, this, &TBatchPanel::SaveAs);
    connect(FRun, &QPushButton::clicked, this, &TBatchPanel::Run);
    connect(FStop, &QPushButton::clicked, FRunner, &TBatchRunner::Stop);
    // Stop is disabled at once on a click; ShowRunning keeps it disabled while the runner reports
    // it is stopping.
    connect(FStop, &QPushButton::clicked, this, [this] { FStop->setEnabled(false); });
    connect(FChooseAll, &QCheckBox::clicked, FRunner, &TBatchRunner::ChooseAll);
    connect(FEnterAll, &QCheckBox::clicked, FRunner, &TBatchRunner::EnterAll);
    connect(FRunner, &TBatchRunner::RowsChanged, this, &TBatchPanel::ShowRows);
    connect(FRunner, &TBatchRunner::RunningChanged, this, &TBatchPanel::ShowRunning);
    connect(FRunner, &TBatchRunner::Sending, this, &TBatchPanel::ShowSending);
    connect(FRunner, &TBatchRunner::DevsHintChanged, FDevsHint, &QLabel::setText);

    // The signals connected above only report later changes, so the first rows, hint and running
    // state are taken here.
    FRunner->ClearAll();
    FDevsHint->setText(FRunner->sDevsHint());
    ShowRunning(FRunner->bRunning());
    Retranslate();
}

void TBatchPanel::Retranslate()
{
    setTitle(LoadResText(resCptcxGBoxImport));
    FFileLabel->setText(LoadResText(resCptImportFile));
    FFile->setAccessibleName(LoadResText(resCptImportFile));
    FDevsHint->setAccessibleName(LoadResText(resBatchDevsHint));
    FClearAll->setText(LoadResText(resCptcxBtnClearAll));
    FSaveAs->setText(LoadResText(resCptcxBtnSaveas));
    FRun->setText(LoadResText(resCptcxBtnRun));
    FStop->setText(LoadResText(resCptcxBtnStop));
    FProgress->setAccessibleName(LoadResText(resBatchProgress));
    FChooseAll->setText(LoadResText(resBatchColChooseAll));
    FHexHead->setText(LoadResText(resBatchColHex));
    FEnterAll->setText(LoadResText(resBatchColEnter));
    FNoHead->setText(LoadResText(resBatchColNo));
    FDelayHead->setText(LoadResText(resBatchColDelay));
    for (TCommandFrame* f : FFrames)
        f->Retranslate();
    FDevsHint->setText(FRunner->sDevsHint());
    AlignColumns();
}

void TBatchPanel::AlignColumns()
{
    // Each column is as wide as its head or its row editor, whichever needs more.
    const TCommandFrame* f = FFrames.front();
    // The choose column is the check box plus the width of one digit.
    const int choose = f->ChooseBox()->sizeHint().width() + fontMetrics().horizontalAdvance(QStringLiteral("0"));
    const int hex = qMax(FHexHead->sizeHint().width(), f->HexBox()->sizeHint().width());
    const int enter = qMax(FEnterAll->sizeHint().width(), f->EnterBox()->sizeHint().width());
    // With a digit 7 px wide, the number column is 3 × 7 + 16 = 37 px unless its head needs more;
    // the delay column is six digits plus 12.
    const int no = qMax(FNoHead->sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    const int delay = qMax(FDelayHead->sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    FHexHead->setFixedWidth(hex);
    FEnterAll->setFixedWidth(enter);
    FNoHead->setFixedWidth(no);
    FDelayHead->setFixedWidth(delay);
    for (TCommandFrame* frame : FFrames)
        frame->SetColumnWidths(choose, hex, enter, no, delay);
}

bool TBatchPanel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Only a left press in the field is consumed, so it opens the file dialog instead of placing
    // the cursor; other events pass on.
    if (AWatched == FFile->lineEdit() && AEvent->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        PickAndLoad();
        return true;
    }
    return QGroupBox::eventFilter(AWatched, AEvent);
}

QString TBatchPanel::AskOpenFile()
{
    return QFileDialog::getOpenFileName(this, LoadResText(resBatchOpenTitle), FFile->currentText(), csFilter);
}

QString TBatchPanel::AskSaveFile()
{
    QFileDialog dialog(this, LoadResText(resBatchSaveTitle), FFile->currentText(), csFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    // An empty name means the dialog was cancelled or returned no file; SaveAs then does nothing.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
}

void TBatchPanel::PickAndLoad()
{
    // Whether a file was picked or not, the rows come from the file the field names.
    if (const QString picked = AskOpenFile(); !picked.isEmpty())
        FFile->setEditText(picked);
    Load();
}

void TBatchPanel::Load()
{
    QString error;
    FRunner->LoadFromFile(FFile->currentText(), &error);
    // The error stays empty on success, which clears any earlier message.
    ShowMessage(error);
}

void TBatchPanel::SaveAs()
{
    const QString name = AskSaveFile();
    if (name.isEmpty())
        return;
    QString error;
    // The field takes the new name only when the save succeeded; the message is shown either way.
    if (FRunner->SaveToFile(name, &error))
        FFile->setEditText(name);
    ShowMessage(error);
}

void TBatchPanel::Run()
{
    QString error;
    FRunner->Run(&error);
    ShowMessage(error);
}

void TBatchPanel::ShowRows()
{
    for (TCommandFrame* f : FFrames)
        f->ShowRow(FRunner->Row(f->iKey()));
}

void TBatchPanel::ShowRunning(bool AbRunning)
{
    FRun->setEnabled(!AbRunning);
    // Stop can be pressed only while a run is going and no stop has been asked for yet.
    FStop->setEnabled(AbRunning && !FRunner->bStopping());
    // After a run no frame stays marked and the progress bar returns to its idle look.
    if (!AbRunning) {
        for (TCommandFrame* f : FFrames)
            f->SetSending(false);
        FProgress->setValue(0);
        FProgress->setTextVisible(false);
    }
}

void TBatchPanel::ShowSending(int AiKey, int AiNumber, int AiCount)
{
    for (TCommandFrame* f : FFrames)
        f->SetSending(f->iKey() == AiKey);
    FProgress->setRange(0, AiCount);
    FProgress->setValue(AiNumber);
    FProgress->setTextVisible(true);
    // The key is used as an index into FFrames, which at() checks against the ciBatchRows frames.
    FScroll->ensureWidgetVisible(FFrames.at(size_t(AiKey)));
}

void TBatchPanel::ShowMessage(const QString& AsText)
{
    FMessage->setText(AsText);
    // The tooltip repeats the text in full.
    FMessage->setToolTip(AsText);
}
