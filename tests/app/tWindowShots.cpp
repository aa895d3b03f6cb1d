// The main window as a user sees it, in Chinese and in English: rendered offscreen and, when ZYK_SHOT_DIR
// names a folder, saved there as PNG files to look at.
#include "uAppRun.h"
#include "uMain.h"
#include "uResText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void UseChinese(bool AbChinese)
{
    if (!AbChinese) {
        SetResTextTranslator(nullptr);
        return;
    }
    SetResTextTranslator([](const QString& AsName) -> std::optional<QString> {
        for (const TResText& t : RegisteredResTexts())
            if (AsName == QLatin1String(t.sName))
                return QString::fromUtf8(t.sChinese);
        return std::nullopt;
    });
}

QImage Shot(QWidget& AWindow, const QString& AsName)
{
    const QImage image = AWindow.grab().toImage();
    if (const QString dir = qEnvironmentVariable("ZYK_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(AsName + QStringLiteral(".png")));
    return image;
}

} // namespace

TEST(WindowShots, TheMainWindowRendersInBothLanguages)
{
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        UseChinese(chinese);
        QTemporaryDir dir;
        TAppRun run(dir.path());
        run.Start();
        run.MainForm()->resize(1121, 732);
        run.MainForm()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.MainForm()));
        const QImage image = Shot(*run.MainForm(), chinese ? QStringLiteral("main-zh") : QStringLiteral("main-en"));
        EXPECT_EQ(image.size(), QSize(1121, 732) * run.MainForm()->devicePixelRatio());
        EXPECT_TRUE(run.Shutdown());
    }
    UseChinese(false);
}
