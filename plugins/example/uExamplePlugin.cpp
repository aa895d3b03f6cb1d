#include "uExamplePlugin.h"

#include "uExampleTerminal.h"

#include <QLocale>

namespace {
bool Chinese() { return QLocale().language() == QLocale::Chinese; }
} // namespace

TExampleService::TExampleService(IPluginHost& AHost, bool AbToolBar, QObject* AOwner)
    : QObject(AOwner), FHost(AHost), FbToolBar(AbToolBar)
{
}

void TExampleService::Call(const TPluginParams& ARequest, TPluginParams* AReply)
{
    const QString request = ARequest.TextOf(QStringLiteral("@"));
    if (request == QLatin1String("GetMessage") && AReply) {
        AReply->Add(QStringLiteral("Caption"), Chinese() ? QStringLiteral("终端示例") : QStringLiteral("Example terminal"));
        if (FbToolBar)
            AReply->Add(QStringLiteral("Name"), QStringLiteral("btnExampleTerminal"));
    } else if (request == QLatin1String("SetMessage")) {
        // The bar tells only the MAC; the row menu also the address, name, version and local address.
        FsMac = ARequest.TextOf(QStringLiteral("MAC"));
        FsIp = ARequest.TextOf(QStringLiteral("IP"));
    }
}

void TExampleService::ShowModal(const TPluginParams&)
{
    TExampleTerminal window(FHost, FsMac, FsIp);
    window.exec();
}

void TExamplePlugin::Register(IPluginHost& AHost)
{
    // The services are this object's children: they go when the program deletes it.
    AHost.RegisterService(QStringLiteral("/Services/Form/DevPopupMenu"), QStringLiteral("ExampleTerminal"),
                          new TExampleService(AHost, false, this));
    AHost.RegisterService(QStringLiteral("/Services/Form/DevParamToolBar"), QStringLiteral("ExampleTerminal"),
                          new TExampleService(AHost, true, this));
}
