// The batch panel offscreen: the user's edits, loads, saves and runs reach the runner, what the runner
// does reaches the screen (the rows, the row being sent, the progress, the messages, the selected devices'
// hint), every editor is readable through QAccessible under its caption, and the panel renders in Chinese
// and in English (saved as PNG files when ZYK_SHOT_DIR names a folder).
#include "uBatchPanel.h"
#include "uDevListLogic.h"
#include "uLanguageKit.h"
#include "uSendHub.h"
#include "uUdpTrx.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The panel with its file dialogs answered by the test.
class TTestPanel : public TBatchPanel {
public:
    using TBatchPanel::TBatchPanel;
    // The answers the overridden dialogs return. When the test clears sOpenAnswer or leaves
    // sSaveAnswer unset, the empty string plays the part of a cancelled dialog.
    QString sOpenAnswer, sSaveAnswer;
    // Counts the open requests, so a test can check that one press on the file field asks for a
    // file exactly once.
    int iOpenAsked = 0;

protected:
    // Stands in for the panel's open dialog, so no dialog blocks offscreen. The count goes up
    // before the set answer comes back.
    QString AskOpenFile() override
    {
        ++iOpenAsked;
        return sOpenAnswer;
    }
    QString AskSaveFile() override { return sSaveAnswer; }
};

// Reads the name a screen reader announces for a widget. The interface is used as returned, so
// AObject must be a widget Qt gives an accessible interface.
QString AccName(QObject* AObject) { return QAccessible::queryAccessibleInterface(AObject)->text(QAccessible::Name); }

// Each test builds a new hub, device list, runner and shown panel in SetUp. Only the language
// switch outlives a test, and TearDown sets it back to English.
class BatchPanel : public testing::Test {
protected:
    TSendHub hub;
    TUdpTrx* trx = nullptr;  // inactive: devices come from answers fed to its parser, nothing is sent
    std::unique_ptr<TDevListLogic> devList;
    std::unique_ptr<TBatchRunner> runner;
    // Declared after the runner and the device list so that it is destroyed before them; the panel
    // keeps the runner's pointer.
    std::unique_ptr<TTestPanel> panel;
    // Holds the ini files the tests write, and goes away with the fixture.
    QTemporaryDir dir;

    void SetUp() override
    {
        // trx is taken from made before the move, while made still owns the transceiver;
        // afterwards the hub owns it and trx only borrows it.
        auto made = std::make_unique<TUdpTrx>();
        trx = made.get();
        hub.SetTrx(std::move(made));
        devList = std::make_unique<TDevListLogic>(hub);
        runner = std::make_unique<TBatchRunner>(hub, devList.get());
        MakePanel();
    }
    void TearDown() override
    {
        // Drops the panel explicitly, while the runner it points to is still alive.
        panel.reset();
        // Tests may leave the texts in Chinese; other tests expect English captions and messages.
        UseChineseTexts(false);
    }
    void MakePanel()
    {
        // Replacing the panel destroys the old one. The test of a new panel relies on this: after
        // the call, the shared runner's rows are empty too.
        panel = std::make_unique<TTestPanel>(runner.get());
        panel->resize(900, 700);
        panel->show();
        // Clicks and grabs need a window that is really exposed, even on the offscreen platform.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void AddDevices(int AiCount)
    {
        for (int no = 0; no < AiCount; ++no) {
            const QString ip = QStringLiteral("10.1.0.%1").arg(no + 10);
            // Answers go straight to the parser rather than over the network. Device no gets IP
            // 10.1.0.(no+10) and a MAC ending in no+10, so with three devices the MACs end in 10,
            // 11 and 12. That is why the run test looks for 9CA525000010.
            trx->PerformParseSearch(ip + QStringLiteral(",9CA5250000%1,ZL-DEV,V1.0").arg(no + 10), TrBinding{QStringLiteral("10.1.0.1"), 48899, ip, 48899, 0});
        }
    }
    QString Write(const QByteArray& AData, const QString& AsName = QStringLiteral("b.ini"))
    {
        QFile f(dir.filePath(AsName));
        f.open(QIODevice::WriteOnly);
        f.write(AData);
        // The path is returned while f is open; f closes and flushes when the helper returns,
        // before the caller loads the file.
        return f.fileName();
    }
    // A click on the field's line edit is what asks for a file; the test of the file field counts
    // each ask.
    void PressOnFileField() { QTest::mouseClick(panel->FileBox()->lineEdit(), Qt::LeftButton); }
    TCommandFrame* Frame(int AiKey) { return panel->Frame(AiKey); }
};

}  // namespace

// Rows are named C0 to C23 from zero, but captions count from one. The row with key 4 shows "5",
// and its editors are named by their column head, a space and "5".
TEST_F(BatchPanel, TwentyFourRowsEachEditorReadableUnderItsCaptionInBothLanguages)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        panel->Retranslate();
        EXPECT_EQ(panel->title(), LoadResText(resCptcxGBoxImport));
        const std::pair<QPushButton*, TResText> buttons[] = {{panel->ClearAllButton(), resCptcxBtnClearAll}, {panel->SaveAsButton(), resCptcxBtnSaveas},
                                                             {panel->RunButton(), resCptcxBtnRun}, {panel->StopButton(), resCptcxBtnStop}};
        for (const auto& [button, text] : buttons) {
            EXPECT_EQ(button->text(), LoadResText(text));
            EXPECT_EQ(AccName(button), LoadResText(text));
        }
        EXPECT_EQ(AccName(panel->FileBox()), LoadResText(resCptImportFile));
        EXPECT_EQ(AccName(panel->ChooseAllBox()), LoadResText(resBatchColChooseAll));
        EXPECT_EQ(AccName(panel->EnterAllBox()), LoadResText(resBatchColEnter));
        EXPECT_EQ(AccName(panel->Progress()), LoadResText(resBatchProgress));
        for (int k = 0; k < ciBatchRows; ++k) {
            TCommandFrame* f = Frame(k);
            const QString no = QString::number(k + 1);
            EXPECT_EQ(f->objectName(), QStringLiteral("C%1").arg(k));
            EXPECT_EQ(f->ChooseBox()->text(), no);
            EXPECT_EQ(f->NoButton()->text(), no);
            const std::pair<QWidget*, TResText> editors[] = {{f->ChooseBox(), resBatchColChoose}, {f->CommandEdit(), resBatchColCommand}, {f->HexBox(), resBatchColHex},
                                                             {f->EnterBox(), resBatchColEnter}, {f->DelayEdit(), resBatchColDelay}};
            for (const auto& [editor, head] : editors)
                EXPECT_EQ(AccName(editor), LoadResText(head) + QLatin1Char(' ') + no);
        }
    }
    // A whole row can be filled through the accessibility interfaces, as a screen reader user would.
    QAccessibleInterface* command = QAccessible::queryAccessibleInterface(Frame(4)->CommandEdit());
    // The editor is empty, so inserting at position 0 fills the whole command.
    command->editableTextInterface()->insertText(0, QStringLiteral("AT+VER"));
    QAccessible::queryAccessibleInterface(Frame(4)->ChooseBox())->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(runner->Row(4).sCommand, QStringLiteral("AT+VER"));
    EXPECT_TRUE(runner->Row(4).bChosen);
}

TEST_F(BatchPanel, TheUsersEditsAndTheColumnSwitchesReachTheRunner)
{
    QTest::mouseClick(Frame(2)->ChooseBox(), Qt::LeftButton);
    QTest::keyClicks(Frame(2)->CommandEdit(), QStringLiteral("AT+SSID=my net"));
    QTest::mouseClick(Frame(2)->HexBox(), Qt::LeftButton);
    QTest::keyClicks(Frame(2)->DelayEdit(), QStringLiteral("100"));
    // The row's fields in order: chosen, command, hex, enter, delay. The two clicks set chosen and
    // hex, and the space in the command is kept.
    EXPECT_EQ(runner->Row(2), (TrBatchRow{true, QStringLiteral("AT+SSID=my net"), true, false, QStringLiteral("100")}));

    QTest::mouseClick(panel->EnterAllBox(), Qt::LeftButton);
    QTest::mouseClick(panel->ChooseAllBox(), Qt::LeftButton);
    for (int k = 0; k < ciBatchRows; ++k) {
        // A column head switches every row, in the runner and on screen alike.
        EXPECT_TRUE(runner->Row(k).bChosen && runner->Row(k).bEnter) << k;
        EXPECT_TRUE(Frame(k)->ChooseBox()->isChecked() && Frame(k)->EnterBox()->isChecked()) << k;
    }
    QTest::mouseClick(panel->ClearAllButton(), Qt::LeftButton);
    EXPECT_EQ(runner->Rows(), TBatchRows{});
    EXPECT_EQ(Frame(2)->Row(), TrBatchRow{});

    // A new panel (ActionImport pressed again) starts empty.
    QTest::keyClicks(Frame(0)->CommandEdit(), QStringLiteral("AT"));
    // Stands for ActionImport pressed again; the command typed just before must be gone from the
    // runner as well.
    MakePanel();
    EXPECT_EQ(runner->Rows(), TBatchRows{});
    EXPECT_EQ(Frame(0)->CommandEdit()->text(), QString());
}

TEST_F(BatchPanel, APressOnTheFileFieldPicksAFileAndLoadsWhatTheFieldNames)
{
    // Columns: chosen|command|hex|enter|delay. The third line's "yes" is not a boolean, so rows 0
    // and 1 load, row 2 stays empty and the message names the bad value.
    const QString good = Write("true|AT+VER|false|true|100\r\nfalse|AT+SSID=my net|true|false|\r\ntrue|AT+X|yes|true|1\r\n");
    panel->sOpenAnswer = good;
    PressOnFileField();
    EXPECT_EQ(panel->iOpenAsked, 1);
    EXPECT_EQ(panel->FileBox()->currentText(), good);
    EXPECT_EQ(Frame(0)->Row(), (TrBatchRow{true, QStringLiteral("AT+VER"), false, true, QStringLiteral("100")}));
    EXPECT_EQ(Frame(1)->Row(), (TrBatchRow{false, QStringLiteral("AT+SSID=my net"), true, false, QString()}));
    EXPECT_EQ(Frame(2)->Row(), TrBatchRow{});
    EXPECT_EQ(panel->Message()->text(), QStringLiteral("'yes' is not a valid boolean value"));

    // Cancelled: the file still named is loaded again, over the user's edits.
    Frame(0)->CommandEdit()->setText(QStringLiteral("EDITED"));
    // Cancelling with a path still in the field reloads that file, so "EDITED" is replaced by the
    // file's AT+VER.
    panel->sOpenAnswer.clear();
    PressOnFileField();
    EXPECT_EQ(Frame(0)->CommandEdit()->text(), QStringLiteral("AT+VER"));

    // A missing file says so and changes nothing; a path typed and confirmed with Enter loads too.
    panel->FileBox()->setEditText(dir.filePath(QStringLiteral("gone.ini")));
    // Return in the line edit loads the typed path just as a press does.
    QTest::keyClick(panel->FileBox()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(panel->Message()->text().contains(QLatin1String("gone.ini"))) << panel->Message()->text().toStdString();
    EXPECT_EQ(Frame(0)->CommandEdit()->text(), QStringLiteral("AT+VER"));

    // Cancelled with an empty field: every row ends up cleared.
    panel->FileBox()->setEditText(QString());
    // Cancel with an empty field: every row is cleared, and the old message is cleared too.
    PressOnFileField();
    EXPECT_EQ(runner->Rows(), TBatchRows{});
    EXPECT_EQ(Frame(0)->Row(), TrBatchRow{});
    EXPECT_TRUE(panel->Message()->text().isEmpty());
}

TEST_F(BatchPanel, SaveAsWritesTheRowsOrSaysWhyNot)
{
    QTest::keyClicks(Frame(0)->CommandEdit(), QStringLiteral("AT+MID="));
    // keyClicks cannot produce Chinese text; insert() puts the committed text into the editor
    // directly.
    Frame(0)->CommandEdit()->insert(QStringLiteral("设备 一"));  // what an input method commits
    // sSaveAnswer is still empty here, so the press is a cancel and no file appears.
    QTest::mouseClick(panel->SaveAsButton(), Qt::LeftButton);  // cancelled: nothing written
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    panel->sSaveAnswer = dir.filePath(QStringLiteral("no/such/dir/b.ini"));
    QTest::mouseClick(panel->SaveAsButton(), Qt::LeftButton);
    // A folder that does not exist: the message names the path.
    EXPECT_TRUE(panel->Message()->text().contains(QLatin1String("no/such/dir/b.ini"))) << panel->Message()->text().toStdString();

    panel->sSaveAnswer = dir.filePath(QStringLiteral("b.ini"));
    QTest::mouseClick(panel->SaveAsButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->Message()->text().isEmpty());
    // After a good save, the file field names the saved file, so a later press on the field loads
    // it.
    EXPECT_EQ(panel->FileBox()->currentText(), panel->sSaveAnswer);
    QFile f(panel->sSaveAnswer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // Stored as UTF-8 with CRLF. Only row 0 has text, but all 24 rows are written, with the unset
    // booleans as false and an empty delay.
    EXPECT_TRUE(data.startsWith(QStringLiteral("false|AT+MID=设备 一|false|false|\r\n").toUtf8()));
    EXPECT_EQ(data.count("\r\n"), 24);
}

TEST_F(BatchPanel, ARunShowsTheRowBeingSentAndItsProgressAndStopEndsIt)
{
    AddDevices(3);
    devList->SelectAll();
    EXPECT_EQ(panel->DevsHint()->text(), hub.Send()->GetDevsRowCaption());
    EXPECT_TRUE(panel->DevsHint()->text().contains(QLatin1String("9CA525000010"))) << panel->DevsHint()->text().toStdString();
    // Unchecking everyone must give the same caption again, so the hint follows deselection as
    // well as selection.
    devList->LvItemsCheck(-1);  // the inactive transceiver sends nothing anyway; nobody selected makes sure
    EXPECT_EQ(panel->DevsHint()->text(), hub.Send()->GetDevsRowCaption());

    runner->SetRow(3, TrBatchRow{true, QStringLiteral("AT+A"), false, true, QStringLiteral("x")});
    // Puts the runner's row on the frame, so what is shown matches what will run.
    Frame(3)->ShowRow(runner->Row(3));
    QTest::mouseClick(panel->RunButton(), Qt::LeftButton);
    // A delay of "x" is refused before anything starts, and its message names the value.
    EXPECT_EQ(panel->Message()->text(), QStringLiteral("'x' is not a valid integer value"));
    EXPECT_FALSE(runner->bRunning());

    Frame(3)->DelayEdit()->setText(QStringLiteral("3000"));
    Frame(7)->ChooseBox()->setChecked(true);
    QSignalSpy finished(runner.get(), &TBatchRunner::Finished);
    // Two rows are chosen: row 3 with 3000 ms and row 7 with no command. That gives a progress
    // maximum of 2 and a value of 1 while row 3, sent first, is highlighted.
    QTest::mouseClick(panel->RunButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->Message()->text().isEmpty());
    EXPECT_TRUE(Frame(3)->bSending());
    EXPECT_EQ(Frame(3)->backgroundRole(), QPalette::Highlight);
    EXPECT_FALSE(Frame(7)->bSending());
    EXPECT_EQ(panel->Progress()->value(), 1);
    EXPECT_EQ(panel->Progress()->maximum(), 2);
    EXPECT_FALSE(panel->RunButton()->isEnabled()) << "Run during a run is refused";
    EXPECT_TRUE(panel->StopButton()->isEnabled());
    QTest::mouseClick(panel->StopButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->StopButton()->isEnabled());
    EXPECT_TRUE(runner->bStopping());
    // Stop does not cut the running delay short: Finished arrives only after row 3's 3000 ms, well
    // within the 10 s wait.
    EXPECT_EQ(finished.size(), 0) << "the sent command's delay still runs";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(Frame(3)->bSending());
    // When the run ends, the highlight is gone, the progress is reset to 0 and Run is enabled
    // again.
    EXPECT_EQ(panel->Progress()->value(), 0);
    EXPECT_TRUE(panel->RunButton()->isEnabled());
    EXPECT_FALSE(panel->StopButton()->isEnabled());
}

TEST_F(BatchPanel, RendersInBothLanguages)
{
    AddDevices(2);
    devList->SelectAll();
    runner->SetRow(0, TrBatchRow{true, QStringLiteral("AT+VER"), false, true, QStringLiteral("100")});
    runner->SetRow(1, TrBatchRow{true, QStringLiteral("AT+SSID=my net"), false, true, QStringLiteral("500")});
    runner->SetRow(2, TrBatchRow{false, QStringLiteral("AT+MID=设备一"), true, true, QString()});
    for (int k = 0; k < 3; ++k)
        Frame(k)->ShowRow(runner->Row(k));
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        panel->Retranslate();
        // This fixed size makes the grab's size known: 1121×640 times the device pixel ratio.
        panel->resize(1121, 640);
        QCoreApplication::processEvents();
        const QImage image = panel->grab().toImage();
        // Pictures are saved only when ZYK_SHOT_DIR names a folder; the checks run either way.
        if (const QString shots = qEnvironmentVariable("ZYK_SHOT_DIR"); !shots.isEmpty())
            image.save(QDir(shots).filePath(chinese ? QStringLiteral("batch-zh.png") : QStringLiteral("batch-en.png")));
        EXPECT_EQ(image.size(), QSize(1121, 640) * panel->devicePixelRatio());
        // Every head fits its column: nothing is cut.
        for (QWidget* head : std::initializer_list<QWidget*>{panel->ChooseAllBox(), panel->EnterAllBox()})
            EXPECT_GE(head->width(), head->sizeHint().width());
    }
}
