// The transport controls and the send box, offscreen: Ctrl+Enter sends only from the send box or its button,
// "清空" empties the box and the log, the debug words go out when the box is left, the settings fields reach
// the transport switch, and the port button's caption follows the port. Pictures in both languages are saved
// when ZYK_SHOT_DIR names a folder.
#include "uDmDatabase.h"
#include "uIniSearch.h"
#include "uLanguageKit.h"
#include "uPtyKit.h"
#include "uResText.h"
#include "uRichEditCtrl.h"
#include "uSendBox.h"
#include "uSendHub.h"
#include "uTransportBar.h"
#include "uTransportSwitch.h"
#include "uUartTrx.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Grabs the widget as an image and expects the picture to be non-null. The PNG is written, named
// after AsName, only when ZYK_SHOT_DIR is set and non-empty; otherwise only the grab is checked.
void Shot(QWidget* AWidget, const QString& AsName)
{
    const QImage image = AWidget->grab().toImage();
    EXPECT_FALSE(image.isNull()) << AsName.toStdString();
    if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(AsName + QStringLiteral(".png")));
}

// Fixture for each test: a fresh temporary folder with a database opened in it, an in-memory line
// view, a send hub, a transport switch built over these, and a window that holds a plain line
// edit, the send box and the bar's port button. Members are destroyed in reverse order of
// declaration, so the database closes before its folder is removed.
class TransportWidgets : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TDmDatabase db;
    TMemoryLineView view;
    TSendHub hub;
    // Held by unique_ptr so TearDown can destroy the switch at a chosen point rather than in
    // member order.
    std::unique_ptr<TTransportSwitch> sw;
    std::unique_ptr<QWidget> window;
    TSendBox* box = nullptr;
    TTransportBar* bar = nullptr;
    QLineEdit* elsewhere = nullptr;  // stands for the log view or the find box
    // Created only by OpenSerial, so it stays null in tests that never open a serial port.
    std::unique_ptr<TPtyPair> pty;
    TPtyPeer peer;

    void SetUp() override
    {
        // A fatal assertion here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        sw = std::make_unique<TTransportSwitch>(hub, db, &view);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        elsewhere = new QLineEdit(window.get());
        layout->addWidget(elsewhere);
        // The box and the bar are parented to the window, so resetting the window deletes both.
        // Each takes the same switch.
        box = new TSendBox(sw.get(), &view, window.get());
        layout->addWidget(box);
        bar = new TTransportBar(sw.get(), window.get());
        // Only the port button is laid out; the panels are reached through the bar's accessors and
        // menus.
        layout->addWidget(bar->PortButton());
        window->show();
        window->activateWindow();
        // The focus and keyboard tests need an active window, so SetUp waits for activation before
        // any test runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Order matters: the widgets that hold the switch pointer go first. The hub, declared before
    // sw, outlives it, so its transceiver is cleared before the switch is destroyed. The language
    // is then reset so Chinese texts do not leak into the next test.
    void TearDown() override
    {
        window.reset();
        hub.SetTrx(nullptr);
        sw.reset();
        UseChineseTexts(false);
    }
    // Serial mode on a pseudo-terminal whose far end the test reads.
    void OpenSerial()
    {
        // When this skips, the helper returns at once, and the caller has to check IsSkipped
        // itself.
        SKIP_UNLESS_SOCAT();
        pty = std::make_unique<TPtyPair>();
        ASSERT_TRUE(pty->IsOk()) << pty->sError().toStdString();
        // The peer holds the far end, sB, so anything written to port sA can be read back through
        // it.
        ASSERT_TRUE(peer.Open(pty->sB()));
        TrSerialTexts t;
        t.sComName = pty->sA();
        // The port name is set through the bar, as a user's choice would be, and reaches the
        // switch from there.
        bar->SetSerialTexts(t);
        sw->UseUart();
        TUartTiming timing;
        timing.iSendWaitMs = 10;
        sw->UartTrx()->setTiming(timing);
        // On failure the log dump shows why the port did not open.
        ASSERT_TRUE(sw->OpenPort()) << DumpLog(view);
    }
};

}  // namespace

TEST_F(TransportWidgets, CtrlEnterSendsOnlyFromTheSendBoxOrItsButton)
{
    // A fatal failure inside a helper only returns from the helper, so the wrapper stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(OpenSerial());
    if (IsSkipped())
        return;
    // Each row pairs a focus target with whether Ctrl+Enter from that target should send.
    const struct {
        const char* focus;
        QWidget* target;
        bool sends;
    } rows[] = {
        {"send box", box->Edit(), true},
        {"send button", box->SendButton(), true},
        {"clear button", box->ClearButton(), false},
        {"another field", elsewhere, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.focus);
        // The text is set again for each row so that every row starts with the same command.
        box->Edit()->setPlainText(QStringLiteral("at+ver"));
        row.target->setFocus();
        // Focus changes arrive through the event loop, so the test waits for them instead of
        // assuming them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row.target; }, 2000));
        // The spy is created after focus has settled, so it counts only this row's key press.
        QSignalSpy sending(sw.get(), &TTransportSwitch::SendingChanged);
        QTest::keyClick(row.target, Qt::Key_Return, Qt::ControlModifier);
        // Sending is synchronous: the spy already knows whether a send happened.
        EXPECT_EQ(sending.size(), row.sends ? 2 : 0);
        if (row.sends) {
            // Worked example: "at+ver" is 6 bytes, and the "\r\n" added on sending makes 8, so the
            // peer reads exactly 8.
            EXPECT_EQ(peer.ReadCount(8), QByteArray("at+ver\r\n"));
        }
    }
    // The keypad's Enter counts as well, and the box keeps what was sent.
    box->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Edit()->hasFocus(); }, 2000));
    // Unlike "at+ver", the peer expects "+++" to arrive as exactly 3 bytes, with no line ending
    // added.
    box->Edit()->setPlainText(QStringLiteral("+++"));
    // Qt::Key_Enter together with KeypadModifier is the numeric keypad's Enter, distinct from
    // Return.
    QTest::keyClick(box->Edit(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(peer.ReadCount(3), QByteArray("+++"));
    EXPECT_EQ(box->Edit()->toPlainText(), QStringLiteral("+++"));
    // After the send, the box is editable again and its button is enabled.
    EXPECT_TRUE(box->SendButton()->isEnabled());
    EXPECT_FALSE(box->Edit()->isReadOnly());
}

TEST_F(TransportWidgets, ClearEmptiesTheBoxAndTheLog)
{
    // The log control writes into the same view that the clear button empties, so one line is
    // present before the click.
    TRichEditCtrl log(&view, QString());
    log.AddHint(QStringLiteral("something"));
    box->Edit()->setPlainText(QStringLiteral("AT+VER"));
    QTest::mouseClick(box->ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(box->Edit()->toPlainText().isEmpty());
    // Zero lines here means the clear reached the log view as well as the box.
    EXPECT_EQ(view.LineCount(), 0);
}

TEST_F(TransportWidgets, TheBoxsTextIsCommittedWhenTheUserLeavesIt)
{
    // The spy records each TextCommitted argument, so the committed text can be read back from it.
    QSignalSpy committed(box, &TSendBox::TextCommitted);
    box->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Edit()->hasFocus(); }, 2000));
    // keyClicks types one character at a time; none of these edits may commit.
    QTest::keyClicks(box->Edit(), QStringLiteral("tolva=in"));
    EXPECT_EQ(committed.size(), 0) << "typing commits nothing";
    elsewhere->setFocus();
    // Losing focus commits once, carrying the whole text typed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.size() == 1; }, 2000));
    EXPECT_EQ(committed.at(0).at(0).toString(), QStringLiteral("tolva=in"));

    // Leaving again without a change commits nothing new.
    box->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->Edit()->hasFocus(); }, 2000));
    elsewhere->setFocus();
    // The test waits for the focus move itself, since no new commit is expected to signal it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere->hasFocus(); }, 2000));
    EXPECT_EQ(committed.size(), 1);
}

TEST_F(TransportWidgets, SettingsFieldsReachTheSwitchAndCarryTheirCaptions)
{
    // Each label with a buddy must give that field its own text as the accessible name.
    for (QLabel* label : bar->SearchPanel()->findChildren<QLabel*>() + bar->SerialPanel()->findChildren<QLabel*>())
        if (QWidget* field = label->buddy()) {
            EXPECT_EQ(field->accessibleName(), label->text()) << label->text().toStdString();
        }
    EXPECT_EQ(bar->SerialPanel()->findChildren<QComboBox*>().size(), 6);
    EXPECT_EQ(bar->PortButton()->toolTip(), LoadResText(resHintSerialParams));

    auto* word = bar->SearchPanel()->findChild<QLineEdit*>(QStringLiteral("dxBarEditSearchWord"));
    auto* port = bar->SearchPanel()->findChild<QLineEdit*>(QStringLiteral("dxBarEditSearchPort"));
    ASSERT_TRUE(word && port);
    // Port 48899 is shown in the field, but gIniSearch must stay as it was.
    bar->SetSearchTexts(QStringLiteral("SAVED"), 48899);
    EXPECT_NE(gIniSearch.FSearchWord, QStringLiteral("SAVED")) << "showing the saved texts applies nothing";
    // Editing a field writes to gIniSearch at once, with no focus change needed; "48950" is parsed
    // to the int 48950.
    word->setText(QStringLiteral("MY-WORD"));
    port->setText(QStringLiteral("48950"));
    EXPECT_EQ(gIniSearch.FSearchWord, QStringLiteral("MY-WORD"));
    EXPECT_EQ(gIniSearch.FSearchPort, 48950);

    auto* parity = bar->SerialPanel()->findChild<QComboBox*>(QStringLiteral("dxBarComboParity"));
    auto* baud = bar->SerialPanel()->findChild<QComboBox*>(QStringLiteral("dxBarComboBaud"));
    ASSERT_TRUE(parity && baud);
    // Without saved texts, the baud box starts at 115200.
    EXPECT_EQ(baud->currentText(), QStringLiteral("115200"));
    parity->setCurrentText(QStringLiteral("Even"));
    baud->setCurrentText(QStringLiteral("9600"));
    // Combo changes reach the switch directly.
    EXPECT_EQ(sw->SerialTexts().sParity, QStringLiteral("Even"));
    EXPECT_EQ(sw->SerialTexts().sBaud, QStringLiteral("9600"));

    // Saved texts that name nothing show the defaults.
    TrSerialTexts odd;
    // Worked example: "even" does not match the item "Even", and "2" matches no stop-bits item, so
    // the boxes fall back to "None" and "_1".
    odd.sParity = QStringLiteral("even");
    odd.sStopBits = QStringLiteral("2");
    bar->SetSerialTexts(odd);
    EXPECT_EQ(parity->currentText(), QStringLiteral("None"));
    EXPECT_EQ(bar->SerialTexts().sStopBits, QStringLiteral("_1"));
    // After the fallback, the switch holds the same texts as the bar.
    EXPECT_EQ(sw->SerialTexts(), bar->SerialTexts());
}

TEST_F(TransportWidgets, TheAddressListIsKeptAsTypedAndAMalformedOneIsSaidUnderTheField)
{
    // The guard clears the global host list when the test ends, even if an assertion returns
    // early.
    const auto restore = qScopeGuard([] { gIniSearch.FSearchHosts.clear(); });
    auto* hosts = bar->SearchPanel()->findChild<QLineEdit*>(QStringLiteral("dxBarEditSearchHosts"));
    auto* problem = bar->SearchPanel()->findChild<QLabel*>(QStringLiteral("SearchHostsProblem"));
    ASSERT_TRUE(hosts && problem);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(hosts)->text(QAccessible::Name), QStringLiteral("Also search these addresses"));
    EXPECT_EQ(hosts->placeholderText(), LoadResText(resHintSearchHostsExample));

    // Showing the saved list applies nothing, but a malformed one is said at once.
    gIniSearch.FSearchHosts = QStringLiteral("10.3.0.7");
    bar->SetSearchHosts(QStringLiteral("a.b"));
    EXPECT_EQ(gIniSearch.FSearchHosts, QStringLiteral("10.3.0.7"));
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(), QStringLiteral("Nothing is searched until this is corrected: a.b is no IPv4 address (four numbers from 0 to 255 with dots, such as 192.168.1.20)"));

    // Worked numbers: a /22 holds 1024 addresses and is accepted, while a /8 holds 2^24 = 16777216
    // and is refused.
    const struct {
        const char* typed;
        const char* problem;  // empty: accepted
    } rows[] = {
        {"10.3.0.0/22, 192.168.9.20-40", ""},
        {"10.0.0.300", "Nothing is searched until this is corrected: 10.0.0.300 is no IPv4 address: 300 is above 255"},
        {"10.0.0.9-3", "Nothing is searched until this is corrected: 10.0.0.9-3: the range runs backwards"},
        {"10.0.0.0/8", "Nothing is searched until this is corrected: 10.0.0.0/8: a /8 holds 16777216 addresses"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        hosts->setText(QString::fromLatin1(row.typed));
        // What was typed is kept, good or not, so nothing typed is lost.
        EXPECT_EQ(gIniSearch.FSearchHosts, QString::fromLatin1(row.typed));
        // The problem label is hidden exactly when the row's expected message is empty.
        EXPECT_EQ(problem->isHidden(), !*row.problem);
        if (*row.problem)
            EXPECT_TRUE(problem->text().startsWith(QString::fromUtf8(row.problem))) << problem->text().toStdString();
        else
            EXPECT_TRUE(problem->text().isEmpty()) << problem->text().toStdString();
        // The field's accessible description carries the problem text when there is one, and the
        // usual hint otherwise.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(hosts)->text(QAccessible::Description),
                  *row.problem ? problem->text() : LoadResText(resHintSearchHosts));
    }

    // The malformed list stays while the language changes, so the message must be rebuilt in
    // Chinese.
    hosts->setText(QStringLiteral("10.0.0.300"));
    UseChineseTexts(true);
    bar->RetranslateUi();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(hosts)->text(QAccessible::Name), QStringLiteral("同时搜索这些地址"));
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("改正之前不会进行搜索：10.0.0.300"))) << problem->text().toStdString();
}

TEST_F(TransportWidgets, ThePortButtonFollowsThePortAndKeepsATypedPath)
{
    TrSerialTexts t;
    // A path inside the temporary folder that does not exist, so opening it must fail.
    t.sComName = dir.filePath(QStringLiteral("no-such-tty"));
    bar->SetSerialTexts(t);
    sw->UseUart();
    QTest::mouseClick(bar->PortButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(sw->bPortOpen());
    EXPECT_EQ(bar->PortButton()->text(), LoadResText(resCptActionUartOpen));
    // Exactly one warning entry is written for the failed open.
    EXPECT_EQ(view.CountEntries(QStringLiteral("[Warn]"), QStringLiteral(" Open Failure ")), 1) << DumpLog(view);

    // Everything below needs a real pseudo-terminal pair.
    SKIP_UNLESS_SOCAT();
    TPtyPair pair;
    ASSERT_TRUE(pair.IsOk()) << pair.sError().toStdString();
    auto* name = bar->SerialPanel()->findChild<QComboBox*>(QStringLiteral("dxBarComboCommName"));
    ASSERT_NE(name, nullptr);
    name->setCurrentText(pair.sA());
    name->showPopup();  // refills the list from the ports present
    name->hidePopup();
    // The typed path survives the list being refilled.
    EXPECT_EQ(name->currentText(), pair.sA());
    QTest::mouseClick(bar->PortButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(sw->bPortOpen()) << DumpLog(view);
    EXPECT_EQ(bar->PortButton()->text(), LoadResText(resCptActionUartClose));
    // The accessible name follows the caption as it changes.
    EXPECT_EQ(bar->PortButton()->accessibleName(), bar->PortButton()->text());
    QTest::mouseClick(bar->PortButton(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(sw->bPortOpen());
    EXPECT_EQ(bar->PortButton()->text(), LoadResText(resCptActionUartOpen));

    // A port that goes away while open closes itself, and the button says so.
    QTest::mouseClick(bar->PortButton(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(bar->PortButton()->text(), LoadResText(resCptActionUartClose));
    // Killing the pair removes the port while it is open; the bar has up to 5 s to show the open
    // caption again.
    pair.Kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->PortButton()->text() == LoadResText(resCptActionUartOpen); }, 5000))
        << DumpLog(view);
    EXPECT_FALSE(sw->bPortOpen());
}

TEST_F(TransportWidgets, RenderInBothLanguages)
{
    // Chinese is rendered first and English last; TearDown resets the language either way.
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChineseTexts(chinese);
        bar->RetranslateUi();
        box->RetranslateUi();
        const QString lang = chinese ? QStringLiteral("zh") : QStringLiteral("en");
        // The search drop-down with a list, and with a refused one and its message.
        const struct {
            const char* name;
            QMenu* menu;
            const char* hosts;
        } shots[] = {
            {"search-menu-", bar->SearchMenu(), "10.3.0.0/22, 192.168.9.20-40"},
            {"search-menu-refused-", bar->SearchMenu(), "10.3.0.0/22, 10.0.0.300"},
            {"serial-menu-", bar->SerialMenu(), ""},
        };
        for (const auto& shot : shots) {
            QMenu* menu = shot.menu;
            // The list is set before the menu pops up so that the picture shows it; the serial
            // row's empty string clears it.
            bar->SetSearchHosts(QString::fromLatin1(shot.hosts));
            menu->popup(QPoint(0, 0));
            // The grab waits until the menu is exposed, or the image could be blank.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            Shot(menu, QString::fromLatin1(shot.name) + lang);
            // A refused list's message is shown whole inside the drop-down.
            if (QString::fromLatin1(shot.name).contains(QStringLiteral("refused"))) {
                auto* problem = bar->SearchPanel()->findChild<QLabel*>(QStringLiteral("SearchHostsProblem"));
                ASSERT_TRUE(problem->isVisible());
                // The label's bottom edge, mapped into the menu's coordinates, must lie within the
                // menu, and its height must fit its wrapped text.
                EXPECT_LE(problem->mapTo(menu, QPoint(0, problem->height())).y(), menu->height());
                EXPECT_GE(problem->height(), problem->heightForWidth(problem->width()));
            }
            // Every caption and field is shown whole.
            for (QWidget* w : menu->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w)) {
                    // Labels and combo boxes must be at least as wide as their size hints, so no
                    // caption is cut.
                    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
                }
            }
            // Each menu is hidden before the next one pops up.
            menu->hide();
        }
        // At 310×260 the send button must still be shown at its full hinted width.
        window->resize(310, 260);
        Shot(window.get(), QStringLiteral("send-box-") + lang);
        EXPECT_GE(box->SendButton()->width(), box->SendButton()->sizeHint().width());
    }
}
