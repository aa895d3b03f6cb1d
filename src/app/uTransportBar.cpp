/*
 * Builds two drop-down panels, each wrapped in a QMenu through a single QWidgetAction: one for the
 * search word, the port and the extra unicast hosts, one for the six serial settings. Each edit is
 * passed to the transport switch as it happens. SetSearchTexts, SetSearchHosts and SetSerialTexts
 * fill the fields with signals blocked or FbLoading set, so loading does not apply field by field.
 * The port button toggles the port and relabels itself on PortStateChanged, and Retitle makes a
 * menu measure its panel again whenever the panel's content changes size.
 */
#include "uTransportBar.h"

#include "uAppIcons.h"
#include "uCommCtrl.h"
#include "uHostList.h"
#include "uResText.h"
#include "uTransportSwitch.h"

#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The port box lists the ports present each time it drops down; a typed path (a pseudo-terminal) stays.
class TPortCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The list is rebuilt on every drop-down so newly present ports appear. The blocker keeps
    // clear() and the refill from emitting currentTextChanged, which would push an empty or
    // intermediate port name to ApplySerial.
    void showPopup() override
    {
        const QString typed = currentText();
        const QSignalBlocker quiet(this);
        clear();
        addItems(TCommCtrl::GetComList());
        setCurrentText(typed);
        QComboBox::showPopup();
    }
};

QLabel* Title(QWidget* AParent)
{
    auto* label = new QLabel(AParent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The panel becomes the widget of the menu's only action; Retitle relies on that action being the
// first.
QMenu* MenuWith(QWidget* APanel, QWidget* AParent)
{
    auto* menu = new QMenu(AParent);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(APanel);
    menu->addAction(action);
    return menu;
}

// A menu measures its entries once; a change of the panel's action makes it measure the panel again.
void Retitle(QMenu* AMenu, QWidget* APanel, const QString& AsTitle)
{
    // Activating the layout before adjustSize makes the size include widgets just shown or hidden,
    // such as the hosts message.
    APanel->layout()->activate();
    APanel->adjustSize();
    AMenu->setTitle(AsTitle);
    // An unchanged caption would change nothing: the panel's new size (a message shown) needs a change.
    AMenu->actions().constFirst()->setText(QString());
    AMenu->actions().constFirst()->setText(AsTitle);
}

// A field's accessible name is its visible caption.
void Caption(QLabel* ALabel, QWidget* AField, const TResText& AText)
{
    ALabel->setText(LoadResText(AText));
    AField->setAccessibleName(LoadResText(AText));
}

// These captions are in the same order as the combo boxes in MakeSerialPanel and RetranslateUi,
// and FSerialLabels is filled in that order, so one index pairs label, box and caption.
const TResText* const cSerialCaptions[] = {&resCptComName, &resCptBaud, &resCptParity, &resCptByteSize, &resCptStopBits, &resCptFc};

}  // namespace

// The panels are built before SetSerialTexts writes into the combos. RetranslateUi runs last
// because it reads every field and the port state.
TTransportBar::TTransportBar(TTransportSwitch* ASwitch, QWidget* AParent) : QObject(AParent), FSwitch(ASwitch)
{
    FSearchPanel = MakeSearchPanel(AParent);
    FSearchMenu = MenuWith(FSearchPanel, AParent);
    FSerialPanel = MakeSerialPanel(AParent);
    FSerialMenu = MenuWith(FSerialPanel, AParent);

    FPortButton = new QToolButton(AParent);
    FPortButton->setObjectName(QStringLiteral("PortButton"));
    FPortButton->setPopupMode(QToolButton::MenuButtonPopup);
    FPortButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FPortButton->setMenu(FSerialMenu);
    // A plain click toggles the port according to its current state; the arrow part of the button
    // (MenuButtonPopup) opens the serial menu.
    connect(FPortButton, &QToolButton::clicked, this, [this] {
        if (FSwitch->bPortOpen())
            FSwitch->ClosePort();
        else
            FSwitch->OpenPort();
    });
    connect(FSwitch, &TTransportSwitch::PortStateChanged, this, &TTransportBar::ShowPortState);
    SetSerialTexts(FSwitch->SerialTexts());
    RetranslateUi();
}

QComboBox* TTransportBar::AddCombo(const QStringList& AItems, bool AbEditable)
{
    auto* box = new QComboBox(FSerialPanel);
    box->addItems(AItems);
    box->setEditable(AbEditable);
    return box;
}

QWidget* TTransportBar::MakeSearchPanel(QWidget* AParent)
{
    auto* panel = new QWidget(AParent);
    panel->setObjectName(QStringLiteral("SearchPanel"));
    auto* layout = new QVBoxLayout(panel);
    FSearchTitle = Title(panel);
    layout->addWidget(FSearchTitle);
    auto* form = new QFormLayout;
    FWordLabel = new QLabel(panel);
    FSearchWord = new QLineEdit(panel);
    FSearchWord->setObjectName(QStringLiteral("dxBarEditSearchWord"));
    FPortLabel = new QLabel(panel);
    FSearchPort = new QLineEdit(panel);
    FSearchPort->setObjectName(QStringLiteral("dxBarEditSearchPort"));
    // The port accepts only 1 to 65535. An empty or partial text is still allowed in the field,
    // and it reaches ApplySearch on each keystroke.
    FSearchPort->setValidator(new QIntValidator(1, 65535, FSearchPort));
    FWordLabel->setBuddy(FSearchWord);
    FPortLabel->setBuddy(FSearchPort);
    form->addRow(FWordLabel, FSearchWord);
    form->addRow(FPortLabel, FSearchPort);
    layout->addLayout(form);
    // A width of 14 'M' characters keeps the word field from shrinking to its caption's size; the
    // hosts field below gets 22.
    FSearchWord->setMinimumWidth(FSearchWord->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14);
    connect(FSearchWord, &QLineEdit::textChanged, this, &TTransportBar::ApplySearch);
    connect(FSearchPort, &QLineEdit::textChanged, this, &TTransportBar::ApplySearch);

    // A list can be long: the field takes the panel's whole width, under its caption.
    FHostsLabel = new QLabel(panel);
    FSearchHosts = new QLineEdit(panel);
    FSearchHosts->setObjectName(QStringLiteral("dxBarEditSearchHosts"));
    FSearchHosts->setClearButtonEnabled(true);
    FSearchHosts->setMinimumWidth(FSearchHosts->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 22);
    FHostsLabel->setBuddy(FSearchHosts);
    FHostsProblem = new QLabel(panel);
    FHostsProblem->setObjectName(QStringLiteral("SearchHostsProblem"));
    FHostsProblem->setWordWrap(true);
    QPalette warn = FHostsProblem->palette();
    warn.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    FHostsProblem->setPalette(warn);
    FHostsProblem->hide();
    layout->addWidget(FHostsLabel);
    layout->addWidget(FSearchHosts);
    layout->addWidget(FHostsProblem);
    connect(FSearchHosts, &QLineEdit::textChanged, this, &TTransportBar::ApplySearchHosts);
    return panel;
}

QWidget* TTransportBar::MakeSerialPanel(QWidget* AParent)
{
    FSerialPanel = new QWidget(AParent);
    FSerialPanel->setObjectName(QStringLiteral("SerialPanel"));
    auto* layout = new QVBoxLayout(FSerialPanel);
    FSerialTitle = Title(FSerialPanel);
    layout->addWidget(FSerialTitle);
    auto* form = new QFormLayout;

    // Editable so that a device path missing from the list can be typed; TPortCombo keeps that
    // text across refills.
    FComName = new TPortCombo(FSerialPanel);
    FComName->setEditable(true);
    FComName->addItems(TCommCtrl::GetComList());
    FComName->setObjectName(QStringLiteral("dxBarComboCommName"));
    FComName->setMinimumWidth(FComName->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14);
    FBaud = AddCombo(TSoftCfg::BaudList(), true);
    FBaud->setObjectName(QStringLiteral("dxBarComboBaud"));
    FBaud->setValidator(new QIntValidator(1, 99999999, FBaud));
    FParity = AddCombo(TSoftCfg::ParityList(), false);
    FParity->setObjectName(QStringLiteral("dxBarComboParity"));
    FByteSize = AddCombo(TSoftCfg::ByteSizeList(), false);
    FByteSize->setObjectName(QStringLiteral("dxBarComboByteSize"));
    FStopBits = AddCombo(TSoftCfg::StopBitsList(), false);
    FStopBits->setObjectName(QStringLiteral("dxBarComboStopBits"));
    FFc = AddCombo(TSoftCfg::FcList(), false);
    FFc->setObjectName(QStringLiteral("dxBarComboFC"));

    for (QComboBox* box : {FComName, FBaud, FParity, FByteSize, FStopBits, FFc}) {
        auto* label = new QLabel(FSerialPanel);
        label->setBuddy(box);
        FSerialLabels << label;
        form->addRow(label, box);
        // Every box applies on currentTextChanged. SetSerialTexts sets FbLoading so that its six
        // changes end in one ApplySerial.
        connect(box, &QComboBox::currentTextChanged, this, &TTransportBar::ApplySerial);
    }
    layout->addLayout(form);

    return FSerialPanel;
}

void TTransportBar::RetranslateUi()
{
    FSearchTitle->setText(LoadResText(resCptSearchParams));
    Caption(FWordLabel, FSearchWord, resCptSearchWord);
    Caption(FPortLabel, FSearchPort, resCptSearchPort);
    Caption(FHostsLabel, FSearchHosts, resCptSearchHosts);
    FSearchHosts->setPlaceholderText(LoadResText(resHintSearchHostsExample));
    FSearchHosts->setToolTip(LoadResText(resHintSearchHosts));
    FSearchHosts->setAccessibleDescription(LoadResText(resHintSearchHosts));
    // Shows the stored problem again so its message is rebuilt in the new language.
    ShowHostsProblem(FsHostsProblem);

    FSerialTitle->setText(LoadResText(resCptSerialParams));
    const QList<QComboBox*> boxes{FComName, FBaud, FParity, FByteSize, FStopBits, FFc};
    for (qsizetype i = 0; i < boxes.size(); ++i)
        Caption(FSerialLabels[i], boxes[i], *cSerialCaptions[i]);

    Retitle(FSearchMenu, FSearchPanel, LoadResText(resCptSearchParams));
    Retitle(FSerialMenu, FSerialPanel, LoadResText(resCptSerialParams));
    FPortButton->setToolTip(LoadResText(resHintSerialParams));
    // The port caption depends on the language too, so it is redrawn from the switch's current
    // state.
    ShowPortState(FSwitch->bPortOpen());
}

void TTransportBar::ShowPortState(bool AbOpen)
{
    FPortButton->setText(TTransportSwitch::PortButtonCaption(AbOpen));
    FPortButton->setAccessibleName(FPortButton->text());
    FPortButton->setIcon(AbOpen ? ThemeIcon(QStringLiteral("media-playback-stop"), QStyle::SP_MediaStop)
                                : ThemeIcon(QStringLiteral("media-playback-start"), QStyle::SP_MediaPlay));
}

void TTransportBar::SetSearchTexts(const QString& AsWord, int AiPort)
{
    // Blocked so that showing the saved values does not call ApplySearch.
    const QSignalBlocker word(FSearchWord);
    const QSignalBlocker port(FSearchPort);
    FSearchWord->setText(AsWord);
    FSearchPort->setText(QString::number(AiPort));
}

void TTransportBar::SetSearchHosts(const QString& AsHosts)
{
    const QSignalBlocker hosts(FSearchHosts);
    FSearchHosts->setText(AsHosts);
    // Parsed here only to find a problem to show; the list is not handed to the switch.
    THostList list;
    QString problem;
    list.Parse(AsHosts, problem);
    ShowHostsProblem(problem);
}

void TTransportBar::ApplySearchHosts()
{
    // The switch returns the problem text, which is empty when the list is accepted, and that text
    // drives the message.
    ShowHostsProblem(FSwitch->ApplySearchHosts(FSearchHosts->text()));
}

void TTransportBar::ShowHostsProblem(const QString& AsProblem)
{
    FsHostsProblem = AsProblem;
    const bool refused = !AsProblem.isEmpty();
    // The problem is filled into the refusal caption. The field's accessible description then
    // becomes that message, and it returns to the hint once the list is accepted.
    FHostsProblem->setText(refused ? LoadResText(resSearchHostsRefused).arg(AsProblem) : QString());
    FHostsProblem->setVisible(refused);
    FSearchHosts->setAccessibleDescription(refused ? FHostsProblem->text() : LoadResText(resHintSearchHosts));
    // The drop-down measures its panel again, with or without the message.
    if (FSearchMenu)
        Retitle(FSearchMenu, FSearchPanel, LoadResText(resCptSearchParams));
}

void TTransportBar::SetSerialTexts(const TrSerialTexts& ATexts)
{
    // Valid is applied first, so the fields and the switch get the corrected set, not the raw one.
    const TrSerialTexts t = TSoftCfg::Valid(ATexts);
    // One application for the whole set, not one per field.
    FbLoading = true;
    FComName->setCurrentText(t.sComName);
    FBaud->setCurrentText(t.sBaud);
    FParity->setCurrentText(t.sParity);
    FByteSize->setCurrentText(t.sByteSize);
    FStopBits->setCurrentText(t.sStopBits);
    FFc->setCurrentText(t.sFc);
    FbLoading = false;
    // ApplySerial reads back what the boxes show. A non-editable box whose text in t is not among
    // its items keeps its previous item, and that item is what goes to the switch.
    ApplySerial();
}

TrSerialTexts TTransportBar::SerialTexts() const
{
    TrSerialTexts t;
    t.sComName = FComName->currentText();
    t.sBaud = FBaud->currentText();
    t.sParity = FParity->currentText();
    t.sByteSize = FByteSize->currentText();
    t.sStopBits = FStopBits->currentText();
    t.sFc = FFc->currentText();
    return t;
}

void TTransportBar::ApplySearch()
{
    FSwitch->ApplySearchSettings(FSearchWord->text(), FSearchPort->text());
}

void TTransportBar::ApplySerial()
{
    if (FbLoading)
        return;
    FSwitch->ApplySerialSettings(SerialTexts());
}
