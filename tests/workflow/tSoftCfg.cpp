// "SoftCfg.ini": the serial field texts and the local-IP text survive a run; texts that name no value fall
// back to the list's default, and a file that cannot be written says so.
#include "uSoftCfg.h"
#include "uUnprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every text differs from its default, including a port name that contains a comma and a baud rate
// that is not in the list. Comparing the whole FSerial then catches any field that is lost or
// changed on the way through the file.
TEST(SoftCfg, TextsRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SoftCfg.ini"));
    TSoftCfg saved;
    saved.FSerial.sComName = QStringLiteral("/tmp/pty,with comma/a");
    saved.FSerial.sBaud = QStringLiteral("43000");
    saved.FSerial.sParity = QStringLiteral("Space");
    saved.FSerial.sByteSize = QStringLiteral("_5");
    saved.FSerial.sStopBits = QStringLiteral("_1_5");
    saved.FSerial.sFc = QStringLiteral("FC");
    saved.FsLoIp = QStringLiteral("10.0.0.1");
    ASSERT_TRUE(saved.SaveToFile(file));

    TSoftCfg loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.FSerial, saved.FSerial);
    EXPECT_EQ(loaded.FsLoIp, saved.FsLoIp);
}

// Loading a missing file keeps a default-constructed TrSerialTexts and, unlike TCfgFile::Load,
// creates no file.
TEST(SoftCfg, MissingFileKeepsTheBuiltInTexts)
{
    QTemporaryDir dir;
    TSoftCfg cfg;
    cfg.LoadFromFile(dir.filePath(QStringLiteral("SoftCfg.ini")));
    EXPECT_EQ(cfg.FSerial, TrSerialTexts{});
    EXPECT_EQ(cfg.FSerial.sBaud, QStringLiteral("115200"));
    EXPECT_EQ(cfg.FSerial.sFc, QStringLiteral("NFC"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("SoftCfg.ini")))) << "loading writes nothing";
}

TEST(SoftCfg, SavedTextsThatNameNoValueFallBackToTheDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SoftCfg.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // List-bound fields must match a list entry exactly. "even", "8", "2" and "RTS" match none, so
    // each falls back to its list's default; a "2" gives "_1", not "_2". The baud rate and the
    // port name are free texts and are kept as written.
    f.write("[General]\ndxBarComboParity=even\ndxBarComboByteSize=8\ndxBarComboStopBits=2\ndxBarComboFC=RTS\n"
            "dxBarComboBaud=fast\ndxBarComboCommName=ttyUSB0\n");
    f.close();
    TSoftCfg cfg;
    cfg.LoadFromFile(file);
    EXPECT_EQ(cfg.FSerial.sParity, QStringLiteral("None"));
    EXPECT_EQ(cfg.FSerial.sByteSize, QStringLiteral("_8"));
    EXPECT_EQ(cfg.FSerial.sStopBits, QStringLiteral("_1"));
    EXPECT_EQ(cfg.FSerial.sFc, QStringLiteral("NFC"));
    EXPECT_EQ(cfg.FSerial.sBaud, QStringLiteral("fast")) << "a free text, judged when applied";
    EXPECT_EQ(cfg.FSerial.sComName, QStringLiteral("ttyUSB0"));
}

// Each list's position matches the value of its enumeration, so the texts must stay in this order.
TEST(SoftCfg, ListsFollowTheEnumerationOrder)
{
    EXPECT_EQ(TSoftCfg::ParityList(), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(TSoftCfg::ByteSizeList(), (QStringList{"_5", "_6", "_7", "_8"}));
    EXPECT_EQ(TSoftCfg::StopBitsList(), (QStringList{"_1", "_1_5", "_2"}));
    EXPECT_EQ(TSoftCfg::FcList(), (QStringList{"NFC", "FC"}));
    EXPECT_EQ(TSoftCfg::BaudList().last(), QStringLiteral("115200"));
}

TEST(SoftCfg, AFileThatCannotBeWrittenSaysSo)
{
    // Runs in an unprivileged child, because root ignores permission bits and the save would
    // succeed.
    RunUnprivileged([] {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ro"));
        ASSERT_TRUE(QDir().mkdir(folder));
        // The folder gets read and execute permission for its owner only, so no file can be
        // created in it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString file = folder + QStringLiteral("/SoftCfg.ini");
        TSoftCfg cfg;
        QString why;
        EXPECT_FALSE(cfg.SaveToFile(file, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
        // Write permission is restored inside the child so that the temporary folder can be
        // removed afterwards.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
}
