#pragma once
// TFrmDevFwUp: the firmware upgrade window of one module. A small fixed-size, non-modal dialog over the main
// window: the hint to switch off antivirus and firewall, the module's MAC and address, the local address, the
// firmware file with its browse button, the do-not-verify-MAC box, the start button and the three steps with
// their error images. What happens is decided by TFwUpLogic; the window shows what it reports and forwards the
// user's actions, and its one-second timer drives the logic's count-downs. Several windows may be open at
// once, each for its own module; closing one takes it off the server and deletes it.
#include "uFwUpLogic.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TIniFwUp;

class TFrmDevFwUp : public QDialog {
    Q_OBJECT
public:
    TFrmDevFwUp(std::shared_ptr<ISubject_FwUp> AServer, TIniFwUp* AIni, QWidget* AOwner = nullptr);
    ~TFrmDevFwUp() override;

    // Fills the fields; the do-not-verify-MAC box comes from the remembered settings.
    void ParamInit(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, int AiBindingIndex);
    void Retranslate();

    // What the logic reports (IFwUpView, through a guard that outlives the window).
    void ShowStep(int AiStep, const QString& AsCaption, bool AbError);
    void EnableChanged(bool AbEnable);
    void ShowParams(const QString& AsFileName, const QString& AsMac, const QString& AsDevIp, const QString& AsLoIp, bool AbNoChkMac);

    TFwUpLogic& Logic() const { return *FLogic; }
    QLineEdit* DevMacEdit() const { return FDevMac; }
    QLineEdit* DevIpEdit() const { return FDevIp; }
    QComboBox* LoIpBox() const { return FLoIp; }
    QLineEdit* FileEdit() const { return FFile; }
    QAction* BrowseAction() const { return FBrowse; }
    QCheckBox* NoChkMacBox() const { return FNoChkMac; }
    QPushButton* StartButton() const { return FStart; }
    QLabel* StepLabel(int AiStep) const { return FStepText[AiStep - 1]; }
    // Whether step AiStep (1 to 3) shows its error image.
    bool StepHasError(int AiStep) const;

protected:
    // The firmware file to use, or empty when the user cancelled. A dialog; tests answer it themselves.
    virtual QString AskFirmwareFile();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void cxButtonStartUpClick();
    void cxButtonEditFileBrowse();
    void cxButtonEditFileChanged(const QString& AsText);
    void cxTextEditDevMacChanged(const QString& AsText);
    // A press on the local-IP field: its list becomes this host's IPv4 addresses, the text stays.
    void cxComboBoxLoIpRefill();

    std::shared_ptr<TFwUpLogic> FLogic;
    QLabel* FHint = nullptr;
    QLabel* FDevMacLabel = nullptr;
    QLineEdit* FDevMac = nullptr;
    QLabel* FDevIpLabel = nullptr;
    QLineEdit* FDevIp = nullptr;
    QLabel* FLoIpLabel = nullptr;
    QComboBox* FLoIp = nullptr;
    QLabel* FFileLabel = nullptr;
    QLineEdit* FFile = nullptr;
    QAction* FBrowse = nullptr;
    QCheckBox* FNoChkMac = nullptr;
    QPushButton* FStart = nullptr;
    QLabel* FStepImage[3] = {};
    QLabel* FStepText[3] = {};
    QTimer* FTimerGlb = nullptr;
};
