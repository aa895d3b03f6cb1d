#pragma once
// Services as a plug-in makes them, for the bridge's tests: they record what the program asks of them.
#include "uPluginManager.h"

#include <QObject>
#include <QStringList>
#include <functional>

// A service as a plug-in makes it, which records what the program asks of it. Its window "closes" at once;
// while it shows, it notes whether the program listens to its module's "Dll2Dev/" name.
class TFakeService : public QObject, public IPluginForm, public IPluginMessage {
    Q_OBJECT
    Q_INTERFACES(IPluginForm IPluginMessage)
public:
    TFakeService(TPluginManager& AManager, const QString& AsCaption, const QString& AsName, bool AbReady)
        : FManager(AManager), FsCaption(AsCaption), FsName(AsName), FbReady(AbReady)
    {
    }
    bool bReady() override { return FbReady; }
    void ShowModal(const TPluginParams&) override
    {
        ++iShown;
        const int id = FManager.Hub().FindId(QStringLiteral("Dll2Dev/") + SetMessage.TextOf(QStringLiteral("MAC")));
        bHeardWhileShown = id >= 0 && FManager.Hub().bSubscribed(id, OwnerBridge);
        if (OnShow)
            OnShow();
    }
    void Call(const TPluginParams& ARequest, TPluginParams* AReply) override
    {
        if (ARequest.TextOf(QStringLiteral("@")) == QLatin1String("SetMessage")) {
            SetMessage = ARequest;
        } else if (AReply) {
            if (!FsCaption.isEmpty())
                AReply->Add(QStringLiteral("Caption"), FsCaption);
            if (!FsName.isEmpty())
                AReply->Add(QStringLiteral("Name"), FsName);
        }
    }
    // "name=value" of the last "SetMessage", without "@".
    QStringList SetMessageValues() const
    {
        QStringList values;
        for (int i = 0; i < SetMessage.Count(); ++i)
            if (SetMessage.Name(i) != QLatin1String("@"))
                values << SetMessage.Name(i) + QLatin1Char('=') + SetMessage.Text(i);
        return values;
    }

    IPluginNotify* OwnerBridge = nullptr;
    // Runs while the window "shows".
    std::function<void()> OnShow;
    TPluginParams SetMessage;
    int iShown = 0;
    bool bHeardWhileShown = false;

private:
    TPluginManager& FManager;
    QString FsCaption;
    QString FsName;
    bool FbReady;
};

// A service that shows a window but answers no request.
class TFormOnlyService : public QObject, public IPluginForm {
    Q_OBJECT
    Q_INTERFACES(IPluginForm)
public:
    bool bReady() override { return true; }
    void ShowModal(const TPluginParams&) override { ++iShown; }
    int iShown = 0;
};
