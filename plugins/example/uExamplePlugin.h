#pragma once
// The example plug-in's library and its service. The library puts one service into the row-menu folder
// and one into the quick-action bar folder; each answers the caption query, remembers the module it is
// told and shows a terminal window for that module.
#include "uPluginIntf.h"

#include <QObject>

class TExampleService : public QObject, public IPluginForm, public IPluginMessage {
    Q_OBJECT
    Q_INTERFACES(IPluginForm IPluginMessage)
public:
    TExampleService(IPluginHost& AHost, bool AbToolBar, QObject* AOwner);

    // IPluginForm
    bool bReady() override { return true; }
    void ShowModal(const TPluginParams& AArgs) override;
    // IPluginMessage: "GetMessage" answers the caption (and, on the bar, the button's name); "SetMessage"
    // tells the module.
    void Call(const TPluginParams& ARequest, TPluginParams* AReply) override;

private:
    IPluginHost& FHost;
    bool FbToolBar;
    QString FsMac;
    QString FsIp;
};

class TExamplePlugin : public QObject, public IPluginLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZYK_PLUGIN_IID)
    Q_INTERFACES(IPluginLibrary)
public:
    void Register(IPluginHost& AHost) override;
};
