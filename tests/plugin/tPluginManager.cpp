// The plug-in manager: parameter lists, the service tree, the notification hub, and loading libraries from a
// folder, where anything that is not a plug-in of this interface version is skipped with a line naming it.
#include "uPluginManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A service object with both interfaces, as plug-ins make them.
class TProbeService : public QObject, public IPluginForm, public IPluginMessage {
    Q_OBJECT
    Q_INTERFACES(IPluginForm IPluginMessage)
public:
    // Every override is a stub: readiness is always true and the calls do nothing, because the
    // tree tests only look at which object a node holds.
    bool bReady() override { return true; }
    void ShowModal(const TPluginParams&) override {}
    void Call(const TPluginParams&, TPluginParams*) override {}
};

// Records what it receives; may run an action on delivery.
class TProbeReceiver : public IPluginNotify {
public:
    void Notify(int AiId, const TPluginParams& AParams) override
    {
        // The delivery is recorded before OnNotify runs, so a receiver that unsubscribes another
        // during delivery still counts its own message.
        Got.append({AiId, AParams.Text(0)});
        if (OnNotify)
            OnNotify();
    }
    QList<QPair<int, QString>> Got;
    std::function<void()> OnNotify;
};

}  // namespace

// Parameters keep insertion order and allow repeated and empty names; a look-up by name returns
// the first match.
TEST(PluginParams, KeepOrderAndAnswerByNameWithTheFirstOfThatName)
{
    TPluginParams p;
    p.Add(QStringLiteral("@"), QStringLiteral("SetMessage")).Add(QStringLiteral("MAC"), QStringLiteral("02A0B1A1B2C3"));
    // Add returns the list itself, so calls chain. This adds an unnamed int at index 2 and a
    // second "MAC" at index 3.
    p.Add(QString(), 7).Add(QStringLiteral("MAC"), QStringLiteral("second"));
    EXPECT_EQ(p.Count(), 4);
    EXPECT_EQ(p.Name(1), QStringLiteral("MAC"));
    EXPECT_EQ(p.Value(2).toInt(), 7);
    EXPECT_EQ(p.TextOf(QStringLiteral("MAC")), QStringLiteral("02A0B1A1B2C3"));
    // The unnamed parameter is the first with an empty name, because index 0 is named "@".
    EXPECT_EQ(p.IndexOf(QString()), 2);
    EXPECT_FALSE(p.Has(QStringLiteral("Caption")));
    EXPECT_FALSE(p.ValueOf(QStringLiteral("Caption")).isValid());
    // The four entries are indices 0..3, so -1 and 4 lie just outside and give an invalid
    // QVariant.
    for (int outside : {-1, 4})
        EXPECT_FALSE(p.Value(outside).isValid()) << outside;
}

TEST(ServiceTree, RegistersIntoFoldersMadeOnTheWayAndRefusesTakenOrBadPlaces)
{
    TServiceTree tree;
    TProbeService a, b, c;
    // The same folder is written with and without a trailing slash, and the folders along the path
    // are made on the way. Both calls must land in one folder with distinct positive ids.
    const int idA = tree.Register(QStringLiteral("/Services/Form/DevPopupMenu"), QStringLiteral("A"), &a);
    const int idB = tree.Register(QStringLiteral("/Services/Form/DevPopupMenu/"), QStringLiteral("B"), &b);
    ASSERT_GT(idA, 0);
    ASSERT_GT(idB, 0);
    EXPECT_NE(idA, idB);

    struct TCase {
        const char* sFolder;
        const char* sName;
        const char* sWhy;
    };
    // Each bad place returns -1 and registers nothing, which the child count of 2 below confirms.
    for (const TCase& k : {TCase{"/Services/Form/DevPopupMenu", "A", "the name is taken"},
                           TCase{"/Services/Form/DevPopupMenu/A", "X", "a service is no folder"},
                           TCase{"/Services", "", "no name"},
                           TCase{"/Services", "x/y", "a name holds no slash"}})
        EXPECT_EQ(tree.Register(QLatin1String(k.sFolder), QLatin1String(k.sName), &c), -1) << k.sWhy;

    // The lookup path here has no leading slash and still finds the folder.
    const TServiceNode* menu = tree.Find(QStringLiteral("Services/Form/DevPopupMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->bFolder());
    ASSERT_EQ(menu->ChildCount(), 2);
    EXPECT_EQ(menu->Child(0)->sName(), QStringLiteral("A"));
    EXPECT_EQ(menu->Child(1)->Service(), &b);
    EXPECT_EQ(menu->Child(2), nullptr);
    EXPECT_FALSE(tree.Find(QStringLiteral("/Services/Form/DevPopupMenu/A"))->bFolder());
    EXPECT_EQ(tree.Find(QStringLiteral("/Services/Form/DevParamToolBar")), nullptr);
    EXPECT_TRUE(tree.Find(QStringLiteral("/"))->bFolder());

    EXPECT_EQ(tree.ServiceById(idB), &b);
    // Folders get ids too, but an id that names a folder maps to no service.
    EXPECT_EQ(tree.ServiceById(menu->iId()), nullptr) << "a folder has no service";
    {
        TProbeService gone;
        const int id = tree.Register(QStringLiteral("/Services"), QStringLiteral("Gone"), &gone);
        ASSERT_EQ(tree.ServiceById(id), &gone);
        // `gone` is deleted here by its plug-in.
        (void)id;
    }
    // The node outlives its service object: it is still found, but Service() is null once the
    // object is destroyed.
    EXPECT_EQ(tree.Find(QStringLiteral("/Services/Gone"))->Service(), nullptr);
}

TEST(NotifyHub, NamesKeepTheirIdsAndPublishingReachesEverySubscriberBeforeItReturns)
{
    TNotifyHub hub;
    // NotifyId makes an id on first use and returns the same id for the same name afterwards.
    // FindId only looks, giving -1 for a name not yet made, and an id that was never given has an
    // empty name.
    const int dev2dll = hub.NotifyId(QStringLiteral("02A0B1A1B2C3/Dev2Dll"));
    EXPECT_EQ(hub.NotifyId(QStringLiteral("02A0B1A1B2C3/Dev2Dll")), dev2dll);
    EXPECT_EQ(hub.FindId(QStringLiteral("Dll2Dev/02A0B1A1B2C3")), -1) << "a look-up makes no id";
    const int dll2dev = hub.NotifyId(QStringLiteral("Dll2Dev/02A0B1A1B2C3"));
    EXPECT_NE(dll2dev, dev2dll);
    EXPECT_EQ(hub.NotifyName(dll2dev), QStringLiteral("Dll2Dev/02A0B1A1B2C3"));
    EXPECT_EQ(hub.NotifyName(99), QString());

    TProbeReceiver first, second, other;
    hub.Subscribe(dev2dll, &first);
    // The second subscription of `first` is ignored, so the single Publish below records exactly
    // one entry in `first`.
    hub.Subscribe(dev2dll, &first);  // once is enough
    hub.Subscribe(dev2dll, &second);
    hub.Subscribe(dll2dev, &other);
    hub.Publish(dev2dll, TPluginParams().Add(QString(), QStringLiteral("+VER:1.0\r\n")));
    EXPECT_EQ(first.Got, (QList<QPair<int, QString>>{{dev2dll, QStringLiteral("+VER:1.0\r\n")}}));
    EXPECT_EQ(second.Got.size(), 1);
    EXPECT_TRUE(other.Got.isEmpty());

    // A receiver that unsubscribes the next one during delivery: the next one is not called.
    first.OnNotify = [&] { hub.Unsubscribe(dev2dll, &second); };
    hub.Publish(dev2dll, TPluginParams().Add(QString(), QStringLiteral("OK")));
    EXPECT_EQ(first.Got.size(), 2);
    EXPECT_EQ(second.Got.size(), 1);

    hub.Unsubscribe(dev2dll, &first);
    hub.Publish(dev2dll, TPluginParams().Add(QString(), QStringLiteral("later")));
    EXPECT_EQ(first.Got.size(), 2);
}

namespace {

// A plug-in folder filled from a table: file name in the folder, and the file to copy there (null: text).
class PluginLoading : public ::testing::Test {
protected:
    // A non-null AsSource is a built library to copy in; null writes a text file with a ".so"
    // name. An ASSERT inside this helper ends only the helper, not the test.
    void Put(const QString& AsName, const char* AsSource)
    {
        const QString target = dir.filePath(AsName);
        if (AsSource) {
            ASSERT_TRUE(QFile::copy(QLatin1String(AsSource), target)) << AsName.toStdString();
        } else {
            QFile junk(target);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not an ELF file at all\n");
        }
    }
    // "file: reason" of every refusal.
    static QStringList Refusals(const QSignalSpy& ASpy)
    {
        QStringList lines;
        for (const QList<QVariant>& args : ASpy)
            lines << args[0].toString() + QStringLiteral(": ") + args[1].toString();
        return lines;
    }

    // Each fixture gets its own temporary folder, which is removed when the fixture ends.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(PluginLoading, TakesPluginsOfThisVersionAndSkipsEverythingElseNamingIt)
{
    // Of the six files, only libexample.so loads. The ".bak" copy and the one in "sub" are neither
    // loaded nor refused, which is why exactly three refusal lines are expected.
    Put(QStringLiteral("libexample.so"), ZYK_EXAMPLE_PLUGIN);
    Put(QStringLiteral("libold.so"), ZYK_OTHER_VERSION_PLUGIN);
    Put(QStringLiteral("libplain.so"), ZYK_NOT_A_PLUGIN);
    Put(QStringLiteral("junk.so"), nullptr);
    Put(QStringLiteral("libexample.so.bak"), ZYK_EXAMPLE_PLUGIN);  // not a ".so" name
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    Put(QStringLiteral("sub/libnested.so"), ZYK_EXAMPLE_PLUGIN);    // sub-folders are not searched

    TPluginManager manager;
    QSignalSpy refused(&manager, &TPluginManager::Refused);
    EXPECT_EQ(manager.LoadFolder(dir.path()), 1);
    EXPECT_EQ(manager.Loaded(), QStringList{dir.filePath(QStringLiteral("libexample.so"))});

    const QStringList lines = Refusals(refused);
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    struct TRefusal {
        const char* sFile;
        const char* sSays;
    };
    for (const TRefusal& r : {TRefusal{"junk.so", "not a plug-in"}, TRefusal{"libold.so", "net.zykcfg.PluginLibrary/0"},
                              TRefusal{"libplain.so", "not a plug-in"}}) {
        const QString file = dir.filePath(QLatin1String(r.sFile));
        // The match is on the full path followed by a colon, so a refusal for one file cannot be
        // taken for another whose name it merely contains.
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(file + QLatin1Char(':')); });
        ASSERT_NE(line, lines.cend()) << r.sFile << " is not named";
        EXPECT_TRUE(line->contains(QLatin1String(r.sSays))) << line->toStdString();
    }
    // The other-version refusal must also name ZYK_PLUGIN_IID, the interface id this build
    // accepts.
    EXPECT_TRUE(lines.filter(QStringLiteral("libold.so")).first().contains(QLatin1String(ZYK_PLUGIN_IID)))
        << "the refusal names the version this program offers";

    // The example's two services, and nothing of the refused library.
    for (const char* folder : {"/Services/Form/DevPopupMenu", "/Services/Form/DevParamToolBar"}) {
        const TServiceNode* node = manager.Tree().Find(QLatin1String(folder));
        ASSERT_NE(node, nullptr) << folder;
        ASSERT_EQ(node->ChildCount(), 1) << folder;
        EXPECT_EQ(node->Child(0)->sName(), QStringLiteral("ExampleTerminal"));
        EXPECT_NE(qobject_cast<IPluginForm*>(node->Child(0)->Service()), nullptr);
        // The node found by path and the id lookup must both give the same service, seen through
        // both of its interfaces.
        EXPECT_NE(qobject_cast<IPluginMessage*>(manager.Tree().ServiceById(node->Child(0)->iId())), nullptr);
    }
}

TEST_F(PluginLoading, ALibraryLoadsAgainInTheNextManagerAndAnEmptyFolderGivesNoService)
{
    Put(QStringLiteral("libexample.so"), ZYK_EXAMPLE_PLUGIN);
    // A fresh manager in each round loads the same file again, so a library loaded by an earlier
    // manager is not treated as already taken.
    for (int round = 0; round < 2; ++round) {
        TPluginManager manager;
        EXPECT_EQ(manager.LoadFolder(dir.path()), 1) << "round " << round;
        EXPECT_NE(manager.Tree().Find(QStringLiteral("/Services/Form/DevPopupMenu/ExampleTerminal")), nullptr);
    }
    QTemporaryDir empty;
    TPluginManager manager;
    QSignalSpy refused(&manager, &TPluginManager::Refused);
    EXPECT_EQ(manager.LoadFolder(empty.path()), 0);
    // An empty folder loads nothing and refuses nothing, and no "/Services" folder is made, since
    // folders only appear when a service registers.
    EXPECT_EQ(manager.Tree().Find(QStringLiteral("/Services")), nullptr);
    EXPECT_TRUE(refused.isEmpty());
}

#include "tPluginManager.moc"
