// zykcfg-cli's bash completion, loaded into a real bash and asked as bash asks it on a Tab.
#include "uTestSkip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString RunCli(const QStringList& AArgs)
{
    QProcess p;
    p.start(QStringLiteral(ZYK_CLI), AArgs);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CliCompletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
            ZYK_SKIP("bash is not installed");
        ASSERT_TRUE(work.isValid());
        QFile script(work.filePath("zykcfg-cli.bash"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(RunCli({QStringLiteral("completion")}).toUtf8());
    }

    // What bash offers for the command line `AWords` (the last word being completed), run in `AsDir`.
    QSet<QString> Complete(const QStringList& AWords, const QString& AsDir = {})
    {
        QProcess bash;
        bash.setWorkingDirectory(AsDir.isEmpty() ? work.path() : AsDir);
        bash.start(QStringLiteral("bash"),
                   QStringList{QStringLiteral("-c"),
                               QStringLiteral(R"(source "$1" && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && _zykcfg_cli; printf '%s\n' "${COMPREPLY[@]}")"),
                               QStringLiteral("_"), work.filePath("zykcfg-cli.bash"), QStringLiteral("zykcfg-cli")} +
                       AWords);
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardError()), QString());
        QSet<QString> words;
        for (const QString& w : QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            words.insert(w);
        return words;
    }

    // The commands `zykcfg-cli --help` lists.
    static QStringList HelpCommands()
    {
        const QString help = RunCli({QStringLiteral("--help")});
        const QString section = help.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList commands;
        // A command's line starts two columns in; its summary's further lines further in.
        for (const QString& line : section.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QStringLiteral("   ")))
                commands << line.trimmed().section(QLatin1Char(' '), 0, 0);
        return commands;
    }

    QTemporaryDir work;
};

} // namespace

TEST_F(CliCompletion, OffersEveryCommandTheHelpListsAndEachCommandsOwnOptions)
{
    const QStringList commands = HelpCommands();
    ASSERT_GE(commands.size(), 6);
    const QSet<QString> all = QSet<QString>(commands.begin(), commands.end()) + QSet<QString>{"--help", "--version"};
    EXPECT_EQ(Complete({QString()}), all);
    EXPECT_EQ(Complete({"dis"}), (QSet<QString>{"discover"}));

    // For every command, "--" offers exactly the long options its full help page shows (its own and the shared ones).
    static const QRegularExpression optionLine(QStringLiteral(R"(^  -.*)"), QRegularExpression::MultilineOption);
    static const QRegularExpression longName(QStringLiteral(R"(--[a-z0-9][a-z0-9-]*)"));
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        QSet<QString> shown;
        for (auto lines = optionLine.globalMatch(RunCli({command, QStringLiteral("--help-all")})); lines.hasNext();) {
            const QString line = lines.next().captured(0).section(QStringLiteral("  "), 1, 1);  // the names, not the text
            for (auto names = longName.globalMatch(line); names.hasNext();)
                shown.insert(names.next().captured(0));
        }
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(Complete({command, "--"}), shown);
    }
}

TEST_F(CliCompletion, EveryHelpOptionItOffersShowsTheHelpPageAndRunsNothing)
{
    // Checked on the one command that touches no network; every command shares the handling.
    const QString help = RunCli({QStringLiteral("completion"), QStringLiteral("-h")});
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: zykcfg-cli completion"))) << help.toStdString();
    EXPECT_EQ(RunCli({QStringLiteral("completion"), QStringLiteral("--help")}), help);
    // --help-all: the same page with the shared options in place of where to find them.
    const QString all = RunCli({QStringLiteral("completion"), QStringLiteral("--help-all")});
    EXPECT_TRUE(all.startsWith(help.section(QStringLiteral("\nThe options of every command"), 0, 0))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("\n  --search-word <WORD>"))) << all.toStdString();
}

struct TCompletionCase {
    const char* sWhat;
    QStringList Words;
    QSet<QString> Expected;
};

TEST_F(CliCompletion, OptionValuesAreFilesPortsOrNothing)
{
    QDir(work.path()).mkpath("files");
    for (const char* name : {"data.db", "dated.csv", "other.bin"}) {
        QFile f(work.filePath(QStringLiteral("files/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const TCompletionCase cases[] = {
        {"a command's own option is offered for it", {"discover", "--cou"}, {"--count"}},
        {"and not for another command", {"read", "--cou"}, {}},
        {"common, transport and own options share a prefix", {"read", "--se"}, {"--search-word", "--search-port", "--serial", "--selected-all"}},
        {"a FILE value completes file names", {"read", "--db", "da"}, {"data.db", "dated.csv"}},
        {"after the file, options again", {"read", "--db", "data.db", "--js"}, {"--json"}},
        {"a number offers nothing, not even option names", {"discover", "--wait", "--"}, {}},
        {"an unknown command offers nothing", {"frobnicate", "--"}, {}},
    };
    for (const TCompletionCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        EXPECT_EQ(Complete(c.Words, work.filePath("files")), c.Expected);
    }
    // The serial port's value is a device; without a start, the terminals.
    const QSet<QString> ports = Complete({"config-mode", "--serial", ""});
    EXPECT_FALSE(ports.isEmpty());
    for (const QString& port : ports)
        EXPECT_TRUE(port.startsWith("/dev/tty")) << port.toStdString();
}
