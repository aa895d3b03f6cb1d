// zykcfg-modsim's command line, run as a program. Each run happens in a namespace of its own, so a
// simulator that started by mistake listens on nothing but that namespace's loopback.
#include "uNetLab.h"
#include "uTestSkip.h"

#include <gtest/gtest.h>

namespace {

// Every row leaves out both --module and --modules, so whatever else is given, the simulator must
// stop with exit code 2 and the usage line before it ever prints "ready:".
TEST(SimCommandLine, RefusesToStartWithoutAModule)
{
    // A non-empty reason means this machine cannot build the network namespaces, so the test is
    // skipped rather than failed.
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty())
        ZYK_SKIP(why.toStdString());
    TNetLab lab;
    // AddNs gives an empty name when the namespace could not be made, and the cause is then in
    // sError.
    const QString ns = lab.AddNs(QStringLiteral("sim"));
    ASSERT_FALSE(ns.isEmpty()) << lab.sError().toStdString();
    const struct {
        const char* name;
        QStringList args;
    } rows[] = {
        {"nothing at all", {}},
        {"settings only", {QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--search-word"), QStringLiteral("W")}},
        {"module options without a module", {QStringLiteral("--name"), QStringLiteral("A"), QStringLiteral("--fail"), QStringLiteral("DNS")}},
        {"a serial side without a module", {QStringLiteral("--no-network"), QStringLiteral("--serial"), QStringLiteral("/nonexistent/tty")}},
    };
    for (const auto& row : rows) {
        QString out;
        // Run starts the simulator inside the namespace, collects its output in out and gives up
        // after 30000 ms, returning the exit code.
        const int exit = lab.Run(ns, QStringList{QStringLiteral(ZYK_MODSIM)} + row.args, &out, 30000);
        EXPECT_EQ(exit, 2) << row.name << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("zykcfg-modsim: no module declared: give at least one --module IP or --modules FIRST+N")))
            << row.name << "\n" << out.toStdString();
        // The missing "ready:" line shows the refusal came before the simulator began listening.
        EXPECT_FALSE(out.contains(QStringLiteral("ready:"))) << row.name;
    }
}

// What a module does after a good image is one thing at a time, and the restart's length a number.
TEST(SimCommandLine, RefusesUpgradeBehavioursThatExcludeEachOther)
{
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty())
        ZYK_SKIP(why.toStdString());
    TNetLab lab;
    const QString ns = lab.AddNs(QStringLiteral("sim"));
    ASSERT_FALSE(ns.isEmpty()) << lab.sError().toStdString();
    // Each row adds its clashing upgrade options to this base.
    const QStringList base{QStringLiteral(ZYK_MODSIM), QStringLiteral("--no-network"), QStringLiteral("--fw-tag"), QStringLiteral("ZYK1")};
    const struct {
        QStringList args;
        const char* message;
    } rows[] = {
        {{QStringLiteral("--fw-new-ver"), QStringLiteral("V2"), QStringLiteral("--fw-gone")}, "--fw-new-ver, --fw-old-ver and --fw-gone exclude each other"},
        {{QStringLiteral("--fw-old-ver"), QStringLiteral("--fw-gone")}, "--fw-new-ver, --fw-old-ver and --fw-gone exclude each other"},
        {{QStringLiteral("--fw-old-ver"), QStringLiteral("--fw-restart-ms"), QStringLiteral("soon")}, "--fw-restart-ms needs a number of ms"},
    };
    for (const auto& row : rows) {
        QString out;
        // A valid --module is appended after the row's options, so a missing module cannot be why
        // the run exits with 2. Only the upgrade check can refuse it.
        const int exit = lab.Run(ns, base + row.args + QStringList{QStringLiteral("--module"), QStringLiteral("127.0.0.1")}, &out, 30000);
        EXPECT_EQ(exit, 2) << out.toStdString();
        // The upgrade errors carry their own "upgrade: " prefix after the program name.
        EXPECT_TRUE(out.contains(QStringLiteral("zykcfg-modsim: upgrade: ") + QString::fromLatin1(row.message))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("ready:"))) << out.toStdString();
    }
}

}  // namespace
