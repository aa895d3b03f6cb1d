#pragma once
// TExampleTerminal: the example plug-in's window for one module. While it shows it subscribes to the
// module's "/Dev2Dll" notification and lists what the module sends; a line typed below goes to the module
// ("Str"), and the log button writes it into the program's log ("Log").
#include "uPluginIntf.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TExampleTerminal : public QDialog, public IPluginNotify {
    Q_OBJECT
public:
    // `AsIp` is empty when the window was opened from the bar, which tells only the MAC.
    TExampleTerminal(IPluginHost& AHost, const QString& AsMac, const QString& AsIp, QWidget* AParent = nullptr);
    ~TExampleTerminal() override;

    // IPluginNotify: a text from the module.
    void Notify(int AiId, const TPluginParams& AParams) override;

private:
    // Publishes the line as `AsKind` ("Str" or "Log") under the module's "Dll2Dev/" name.
    void SendLine(const QString& AsKind);

    IPluginHost& FHost;
    QString FsMac;
    int FiFromModule;
    int FiToProgram;
    QPlainTextEdit* FTraffic;
    QLineEdit* FLine;
    QPushButton* FSend;
    QPushButton* FLog;
};
