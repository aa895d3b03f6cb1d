// The upgrade history's rules: the tag a module announced refuses another image for it, an image far from the
// last size for its tag is suspect; both survive a round trip through the file.
#include "uFwUpHistory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FwUpHistory, ImagesFarFromTheLastSizeForTheirTagAreSuspect)
{
    QTemporaryDir dir;
    TFwUpHistory history(dir.filePath(QStringLiteral("h.ini")));
    history.NoteSize("ZYK1", 1000);
    const struct {
        const char* sTag;
        qint64 iSize;
        bool bSuspect;
    } cases[] = {
        {"ZYK1", 1000, false}, {"ZYK1", 500, false}, {"ZYK1", 499, true}, {"ZYK1", 2000, false},
        {"ZYK1", 2001, true},  {"ZYK1", 1, true},    {"ZYK2", 1, false},  {"ZYK2", 1000000, false},  // no image of that tag yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(!history.SizeProblem(c.sTag, c.iSize).isEmpty(), c.bSuspect) << c.sTag << ' ' << c.iSize;
    EXPECT_EQ(history.SizeProblem("ZYK1", 4096),
              QStringLiteral("the image has 4096 bytes, more than twice the 1000 bytes of the last image with tag ZYK1 (a whole flash dump, or a cut-off file?)"));
}

TEST(FwUpHistory, ATagAModuleAnnouncedRefusesAnotherAndSurvivesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("h.ini"));
    {
        TFwUpHistory history(file);
        history.NoteTag(QStringLiteral("02:a0:0a:01:00:0a"), "ZYK1");
        history.NoteTag(QStringLiteral("02A00A01000B"), QByteArray("\x01\x02\x03\x04", 4));
        history.NoteSize("ZYK1", 70000);
        QString problem;
        ASSERT_TRUE(history.Save(problem)) << problem.toStdString();
    }
    const TFwUpHistory history(file);
    EXPECT_EQ(history.TagOf(QStringLiteral("02A00A01000A")), QByteArray("ZYK1"));
    EXPECT_EQ(history.SizeFor("ZYK1"), 70000);
    EXPECT_TRUE(history.TagProblem(QStringLiteral("02A00A01000A"), "ZYK1").isEmpty());
    EXPECT_TRUE(history.TagProblem(QStringLiteral("02A00A01000C"), "ABCD").isEmpty());  // a module never seen
    EXPECT_EQ(history.TagProblem(QStringLiteral("02-A0-0A-01-00-0A"), "ZYK2"),
              QStringLiteral("the image's tag ZYK2 is not the tag ZYK1 that 02A00A01000A announced when it last asked for an image"));
    // A tag of bytes that are no text is named in hex.
    EXPECT_EQ(history.TagProblem(QStringLiteral("02A00A01000B"), "ZYK1"),
              QStringLiteral("the image's tag ZYK1 is not the tag 0x01020304 that 02A00A01000B announced when it last asked for an image"));
}
