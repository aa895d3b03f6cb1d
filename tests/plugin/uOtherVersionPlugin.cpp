// A plug-in library built for another version of the plug-in interface: the program must refuse it
// without running its code. Were it loaded, it would add a row-menu service named "OtherVersion".
#include "uPluginIntf.h"

class TOtherVersionPlugin : public QObject, public IPluginLibrary {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "net.zykcfg.PluginLibrary/0")
    Q_INTERFACES(IPluginLibrary)
public:
    void Register(IPluginHost& AHost) override
    {
        AHost.RegisterService(QStringLiteral("/Services/Form/DevPopupMenu"), QStringLiteral("OtherVersion"), this);
    }
};

#include "uOtherVersionPlugin.moc"
