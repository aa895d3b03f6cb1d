/*
 * Builds the firmware upgrade dialog and wires it to a TFwUpLogic created with a guard object as
 * its view. The logic reports steps, the start button's state and the parameters through the
 * guard, which forwards them only while the window still exists. User actions go the other way as
 * calls on the logic, and a one-second timer calls its Tick. Closing or destroying the window
 * calls Close on the logic; if the logic lives on, the guard drops whatever it reports.
 */
#include "uDevFwUp.h"

#include "uAppIcons.h"
#include "uProFun.h"
#include "uResText.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString csFirmwareFilter = QStringLiteral("Bin File (*.bin);;All File (*)");
constexpr int ciErrorImageSize = 16;

// Stands between the logic and the window: the logic may outlive the window for a moment (the server's
// thread can hold it while a request is handled), and then what it reports goes nowhere.
class TFwUpViewGuard : public QObject, public IFwUpView {
public:
    explicit TFwUpViewGuard(TFrmDevFwUp* AWindow) : FWindow(AWindow) {}
    void ShowStep(int AiStep, const QString& AsCaption, bool AbError) override
    {
        if (FWindow)
            FWindow->ShowStep(AiStep, AsCaption, AbError);
    }
    void EnableChanged(bool AbEnable) override
    {
        if (FWindow)
            FWindow->EnableChanged(AbEnable);
    }
    void ShowParams(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, bool AbNoChkMac) override
    {
        if (FWindow)
            FWindow->ShowParams(AsFileName, AsMac, AsDevIp, AsLoIp, AbNoChkMac);
    }

private:
    // QPointer becomes null when the window is deleted, so each forward above is skipped once the
    // window is gone.
    QPointer<TFrmDevFwUp> FWindow;
};

}  // namespace

TFrmDevFwUp::TFrmDevFwUp(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDevFwUp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Made before the logic because Create needs its view; it has no parent yet, since the logic
    // that will own it does not exist until the next line.
    auto* guard = new TFwUpViewGuard(this);
    FLogic = TFwUpLogic::Create(std::move(AServer), AIni, guard);
    guard->setParent(FLogic.get());  // goes with the logic, however long that lives

    auto* layout = new QVBoxLayout(this);
    // The window keeps the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FHint = new QLabel(this);
    FHint->setObjectName(QStringLiteral("cxLabelHint"));
    FHint->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    layout->addWidget(FHint);

    auto* fields = new QGridLayout;
    FDevMacLabel = new QLabel(this);
    FDevMac = new QLineEdit(this);
    FDevMac->setObjectName(QStringLiteral("cxTextEditDevMac"));
    FDevIpLabel = new QLabel(this);
    FDevIp = new QLineEdit(this);
    FDevIp->setObjectName(QStringLiteral("cxTextEditDevIp"));
    FLoIpLabel = new QLabel(this);
    FLoIp = new QComboBox(this);
    FLoIp->setObjectName(QStringLiteral("cxComboBoxLoIp"));
    FLoIp->setEditable(true);
    FLoIp->setInsertPolicy(QComboBox::NoInsert);
    // The editable combo's line edit takes the presses on the text, so both need the filter for a
    // press anywhere to refill the list.
    FLoIp->installEventFilter(this);
    FLoIp->lineEdit()->installEventFilter(this);
    FFileLabel = new QLabel(this);
    FFile = new QLineEdit(this);
    FFile->setObjectName(QStringLiteral("cxButtonEditFile"));
    FFile->setMinimumWidth(320);
    FBrowse = FFile->addAction(ThemeIcon(QStringLiteral("document-open"), QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    FBrowse->setObjectName(QStringLiteral("cxButtonEditFileBrowse"));
    int row = 0;
    // Each label becomes its field's buddy, so a mnemonic in its text moves focus to the field;
    // the four pairs stack in a two-column grid with labels right-aligned.
    for (auto [label, field] : {std::pair<QLabel*, QWidget*>{FDevMacLabel, FDevMac}, {FDevIpLabel, FDevIp}, {FLoIpLabel, FLoIp}, {FFileLabel, FFile}}) {
        label->setBuddy(field);
        fields->addWidget(label, row, 0, Qt::AlignRight);
        fields->addWidget(field, row, 1);
        ++row;
    }
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    FNoChkMac = new QCheckBox(this);
    FNoChkMac->setObjectName(QStringLiteral("cxCheckBoxNoChkMac"));
    FStart = new QPushButton(this);
    FStart->setObjectName(QStringLiteral("cxButtonStartUp"));
    FStart->setDefault(true);
    buttons->addWidget(FNoChkMac);
    buttons->addStretch(1);
    buttons->addWidget(FStart);
    layout->addLayout(buttons);

    // The step bar: three steps separated by ">", each with room for its error image.
    auto* steps = new QHBoxLayout;
    steps->setObjectName(QStringLiteral("RzPathBar1"));
    // Every step image holds the same error pixmap and is only shown or hidden; ShowStep decides
    // which.
    const QPixmap errorImage = ThemeIcon(QStringLiteral("dialog-error"), QStyle::SP_MessageBoxCritical).pixmap(ciErrorImageSize);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            steps->addWidget(new QLabel(QStringLiteral(">"), this), 0, Qt::AlignTop);
        FStepImage[i] = new QLabel(this);
        FStepImage[i]->setObjectName(QStringLiteral("StepImage%1").arg(i + 1));
        FStepImage[i]->setPixmap(errorImage);
        FStepImage[i]->setFixedSize(ciErrorImageSize, ciErrorImageSize);
        FStepImage[i]->setVisible(false);
        FStepText[i] = new QLabel(this);
        FStepText[i]->setObjectName(QStringLiteral("StepText%1").arg(i + 1));
        // A step's caption grows with its bracketed text; it wraps within its share of the bar.
        FStepText[i]->setWordWrap(true);
        // A fixed 170 pixels keeps the three captions in equal shares; wrapped text makes the
        // fixed-size window taller, not wider.
        FStepText[i]->setFixedWidth(170);
        steps->addWidget(FStepImage[i], 0, Qt::AlignTop);
        steps->addWidget(FStepText[i], 0, Qt::AlignTop);
    }
    layout->addLayout(steps);

    connect(FStart, &QPushButton::clicked, this, &TFrmDevFwUp::cxButtonStartUpClick);
    connect(FBrowse, &QAction::triggered, this, &TFrmDevFwUp::cxButtonEditFileBrowse);
    connect(FFile, &QLineEdit::textChanged, this, &TFrmDevFwUp::cxButtonEditFileChanged);
    connect(FDevMac, &QLineEdit::textChanged, this, &TFrmDevFwUp::cxTextEditDevMacChanged);
    // The box takes the logic's value before the connection exists, so this setChecked does not
    // call back into the logic.
    FNoChkMac->setChecked(FLogic->bNoChkMac());
    connect(FNoChkMac, &QCheckBox::toggled, FLogic.get(), &TFwUpLogic::setbNoChkMac);

    FTimerGlb = new QTimer(this);
    FTimerGlb->setObjectName(QStringLiteral("TimerGlb"));
    FTimerGlb->setInterval(1000);
    connect(FTimerGlb, &QTimer::timeout, FLogic.get(), &TFwUpLogic::Tick);
    FTimerGlb->start();

    Retranslate();
    for (int step = 1; step <= 3; ++step)
        ShowStep(step, FLogic->StepCaption(step), false);
}

// Also reached when the window is deleted without a close event, so the logic is closed either
// way.
TFrmDevFwUp::~TFrmDevFwUp() { FLogic->Close(); }

void TFrmDevFwUp::Retranslate()
{
    static const TResText* const titles[] = {&resFwUp1EnterState, &resFwUp2VerifyInfo, &resFwUp3TransferFile};
    setWindowTitle(LoadResText(resCptFwForm));
    FHint->setText(LoadResText(resFwUpHint));
    FDevMacLabel->setText(LoadResText(resCptcxLabelDevMac));
    FDevIpLabel->setText(LoadResText(resCptcxLabelDevIp));
    FLoIpLabel->setText(LoadResText(resCptcxLabelLoIp));
    FFileLabel->setText(LoadResText(resCptcxLabelFile));
    FNoChkMac->setText(LoadResText(resCptcxCheckBoxNoChkMac));
    FStart->setText(LoadResText(resCptcxButtonStartUp));
    // Screen readers name each field by its caption, without the colon.
    for (auto [field, label] : {std::pair<QWidget*, QLabel*>{FDevMac, FDevMacLabel}, {FDevIp, FDevIpLabel}, {FLoIp, FLoIpLabel}, {FFile, FFileLabel}})
        field->setAccessibleName(label->text().remove(QLatin1Char(':')).trimmed());
    // The browse action shares the file field's caption; shown as an icon in the line edit, its
    // text serves as its tooltip.
    FBrowse->setText(LoadResText(resCptcxLabelFile));
    // A step not yet shown reads its title.
    for (int i = 0; i < 3; ++i)
        if (FLogic->StepCaption(i + 1).isEmpty())
            FStepText[i]->setText(LoadResText(*titles[i]));
}

void TFrmDevFwUp::ParamInit(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex)
{
    FLogic->ParamInit(AsFileName, AsMac, AsDevIp, AsLoIp, AiBindingIndex);
}

void TFrmDevFwUp::ShowStep(int AiStep, const QString& AsCaption, bool AbError)
{
    // Steps outside 1 to 3 and empty captions are ignored, so an empty caption never blanks a
    // title or changes the error image.
    if (AiStep < 1 || AiStep > 3 || AsCaption.isEmpty())
        return;
    FStepText[AiStep - 1]->setText(AsCaption);
    FStepImage[AiStep - 1]->setVisible(AbError);
}

// isHidden reads the image's own flag, whereas isVisible would be false for every step while the
// window itself is not shown.
bool TFrmDevFwUp::StepHasError(int AiStep) const { return AiStep >= 1 && AiStep <= 3 && !FStepImage[AiStep - 1]->isHidden(); }

// The button's state is the opposite of AbEnable: true disables it, false enables it.
void TFrmDevFwUp::EnableChanged(bool AbEnable) { FStart->setEnabled(!AbEnable); }

void TFrmDevFwUp::ShowParams(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, bool AbNoChkMac)
{
    FDevMac->setText(AsMac);
    FDevIp->setText(AsDevIp);
    FLoIp->setEditText(AsLoIp);
    FFile->setText(AsFileName);
    // Shows the hint even when the text did not change (an empty path stays empty).
    cxButtonEditFileChanged(FFile->text());
    FNoChkMac->setChecked(AbNoChkMac);
}

void TFrmDevFwUp::cxButtonStartUpClick()
{
    // The file path goes as typed and both addresses trimmed; the MAC is passed unchanged, already
    // upper-cased by cxTextEditDevMacChanged.
    FLogic->StartPressed(FFile->text(), FDevMac->text(), FDevIp->text().trimmed(), FLoIp->currentText().trimmed());
}

QString TFrmDevFwUp::AskFirmwareFile() { return QFileDialog::getOpenFileName(this, LoadResText(resCptcxLabelFile), FFile->text(), csFirmwareFilter); }

void TFrmDevFwUp::cxButtonEditFileBrowse()
{
    const QString path = AskFirmwareFile();
    if (!path.isEmpty())
        FFile->setText(path);
}

void TFrmDevFwUp::cxButtonEditFileChanged(const QString& AsText) { FFile->setToolTip(FLogic->FileChanged(AsText)); }

void TFrmDevFwUp::cxTextEditDevMacChanged(const QString& AsText)
{
    // Setting the upper-case text fires textChanged again; that second call finds nothing to
    // change and returns, which ends the recursion.
    const QString upper = AsText.toUpper();
    if (upper == AsText)
        return;
    // setText moves the cursor to the end, so its position is saved and restored: typing "a"
    // mid-text leaves the cursor just after the new "A".
    const int cursor = FDevMac->cursorPosition();
    FDevMac->setText(upper);
    FDevMac->setCursorPosition(cursor);
}

void TFrmDevFwUp::cxComboBoxLoIpRefill()
{
    QStringList addresses;
    GetLocalIpList(addresses);
    // The typed text is saved before clear() wipes it along with the items, then put back.
    const QString text = FLoIp->currentText();
    FLoIp->clear();
    FLoIp->addItems(addresses);
    FLoIp->setEditText(text);
}

bool TFrmDevFwUp::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Only button presses trigger a refill; the event is passed on either way, so the combo still
    // opens its list or places the cursor.
    if ((AWatched == FLoIp || AWatched == FLoIp->lineEdit()) && AEvent->type() == QEvent::MouseButtonPress)
        cxComboBoxLoIpRefill();
    return QDialog::eventFilter(AWatched, AEvent);
}

void TFrmDevFwUp::closeEvent(QCloseEvent* AEvent)
{
    // Off the server at once (it stops when no window is left); the window itself goes with the event loop.
    FLogic->Close();
    QDialog::closeEvent(AEvent);
}

void TFrmDevFwUp::changeEvent(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(AEvent);
}
