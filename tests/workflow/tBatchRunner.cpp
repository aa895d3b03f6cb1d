// The batch runner without a network: what a row sends, what a run refuses, its order, stop and timing,
// and the rows it loads, on a hub without a transceiver (every command goes to nobody and still waits).
#include "uBatchRunner.h"
#include "uSendHub.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TrBatchRow Chosen(const QString& AsCommand, const QString& AsDelay = {})
{
    // A chosen row with Enter on and hex off, the most common row in these tests.
    TrBatchRow r;
    r.bChosen = true;
    r.sCommand = AsCommand;
    r.bEnter = true;
    r.sDelay = AsDelay;
    return r;
}

struct TRunnerRig {
    TSendHub Hub;
    TBatchRunner Runner{Hub};
    QElapsedTimer Clock;
    // Each Sending signal is stored as row key, running number, total count and milliseconds since
    // Run restarted Clock.
    std::vector<std::tuple<int, int, int, qint64>> Sent;  // key, number, count, ms after Run
    QSignalSpy Finished{&Runner, &TBatchRunner::Finished};

    TRunnerRig()
    {
        QObject::connect(&Runner, &TBatchRunner::Sending, [this](int k, int n, int c) { Sent.emplace_back(k, n, c, Clock.elapsed()); });
    }
    bool Run(QString* AsError = nullptr)
    {
        // The clock starts just before Run, so a send made inside Run shows as 0 ms or just after.
        Clock.start();
        return Runner.Run(AsError);
    }
};

}  // namespace

TEST(BatchRunner, WhatARowSends)
{
    struct TCase {
        QString sCommand;
        bool bHex, bEnter;
        QString sExpected;
    } cases[] = {
        {QStringLiteral("AT+VER"), true, true, QStringLiteral("41542B564552\r\n")},
        {QStringLiteral("AT+VER"), false, true, QStringLiteral("AT+VER\r\n")},
        {QStringLiteral("AT+VER"), false, false, QStringLiteral("AT+VER")},
        {QStringLiteral("a\n"), true, false, QStringLiteral("610A")},
        {QStringLiteral("é中"), true, false, QStringLiteral("E94E2D")},
        {QString(), true, true, QStringLiteral("\r\n")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sCommand.toStdString());
        TrBatchRow r;
        r.sCommand = c.sCommand;
        r.bHex = c.bHex;
        r.bEnter = c.bEnter;
        // In hex mode each character becomes the hex of its code without padding, e.g. é (U+00E9)
        // gives E9 and 中 (U+4E2D) gives 4E2D, so the text is not UTF-8 bytes; Enter appends CR LF
        // after the hex, and an empty command with Enter sends CR LF alone.
        EXPECT_EQ(TBatchRunner::TextToSend(r), c.sExpected);
    }
}

TEST(BatchRunner, ABadDelayOrARunningBatchRefusesTheRunAndNothingIsSent)
{
    TRunnerRig rig;
    rig.Runner.SetRow(0, Chosen(QStringLiteral("AT+A"), QStringLiteral("10")));
    rig.Runner.SetRow(5, Chosen(QStringLiteral("AT+B"), QStringLiteral("1.5")));
    QString error;
    // A bad delay on any chosen row refuses the whole run before anything is sent, and the message
    // quotes the value.
    EXPECT_FALSE(rig.Run(&error));
    EXPECT_EQ(error, QStringLiteral("'1.5' is not a valid integer value"));
    EXPECT_FALSE(rig.Runner.bRunning());

    // An unchosen row's delay is never read.
    rig.Runner.SetRow(5, TrBatchRow{false, QStringLiteral("AT+B"), false, false, QStringLiteral("x")});
    rig.Runner.SetRow(7, Chosen(QStringLiteral("AT+C"), QStringLiteral("10000")));
    ASSERT_TRUE(rig.Run(&error));
    EXPECT_TRUE(rig.Runner.bRunning());
    // A run that is still going rejects Run instead of queuing a second batch.
    EXPECT_FALSE(rig.Runner.Run()) << "a second batch is not queued behind the first";
    rig.Runner.Stop();
    // After Stop, bRunning stays true until the 10 ms delay of the row already sent runs out, so
    // Run is still refused.
    EXPECT_FALSE(rig.Runner.Run()) << "the sent command's delay still runs out";
    ASSERT_TRUE(rig.Finished.wait(5000));
    EXPECT_TRUE(rig.Finished[0][0].toBool()) << "stopped";
    ASSERT_EQ(rig.Sent.size(), 1u);
    EXPECT_EQ(std::get<0>(rig.Sent[0]), 0);
    // Only the first row was sent, numbered among two chosen rows; row 7 never went because Stop
    // came first.
    EXPECT_EQ(std::get<2>(rig.Sent[0]), 2);
    EXPECT_GE(std::get<3>(rig.Sent[0]), 0);
}

TEST(BatchRunner, NoChosenRowSendsNothing)
{
    TRunnerRig rig;
    rig.Runner.SetRow(0, TrBatchRow{false, QStringLiteral("AT+A"), false, true, QStringLiteral("x")});
    QSignalSpy running(&rig.Runner, &TBatchRunner::RunningChanged);
    EXPECT_TRUE(rig.Run());
    EXPECT_FALSE(rig.Runner.bRunning());
    EXPECT_TRUE(rig.Sent.empty());
    // With no chosen row, Run succeeds without ever entering the running state, so RunningChanged
    // never fires and no Finished is expected.
    EXPECT_EQ(running.size(), 0);
}

TEST(BatchRunner, ChosenRowsGoInRowOrderAtTheirPlannedTimes)
{
    // Delays 500, empty and 1000: sends at 0, 500 and 500 ms, the batch ending at 1500 ms.
    TRunnerRig rig;
    rig.Runner.SetRow(2, Chosen(QStringLiteral("AT+A"), QStringLiteral("500")));
    rig.Runner.SetRow(4, Chosen(QStringLiteral("AT+B")));
    rig.Runner.SetRow(9, Chosen(QStringLiteral("AT+C"), QStringLiteral("1000")));
    rig.Runner.SetRow(11, TrBatchRow{false, QStringLiteral("AT+D"), false, true, QString()});
    qint64 finishedAt = -1;
    QObject::connect(&rig.Runner, &TBatchRunner::Finished, [&] { finishedAt = rig.Clock.elapsed(); });
    ASSERT_TRUE(rig.Run());
    // Edits during the run change nothing that is sent.
    rig.Runner.SetRow(4, TrBatchRow{});
    ASSERT_TRUE(rig.Finished.wait(10000));
    EXPECT_FALSE(rig.Finished[0][0].toBool());
    ASSERT_EQ(rig.Sent.size(), 3u);
    const int keys[] = {2, 4, 9};
    const qint64 planned[] = {0, 500, 500};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(rig.Sent[size_t(i)]), keys[i]);
        EXPECT_EQ(std::get<1>(rig.Sent[size_t(i)]), i + 1);
        EXPECT_EQ(std::get<2>(rig.Sent[size_t(i)]), 3);
        EXPECT_GE(std::get<3>(rig.Sent[size_t(i)]), planned[i]) << "never before its planned time";
    }
    // B and C share a planned time of 500 ms, so this checks they are still sent in row order.
    EXPECT_LE(std::get<3>(rig.Sent[1]), std::get<3>(rig.Sent[2]));
    EXPECT_GE(finishedAt, 1500);
    EXPECT_FALSE(rig.Runner.bRunning());
}

TEST(BatchRunner, StopInTheFirstDelaySendsNothingMore)
{
    TRunnerRig rig;
    for (int k = 0; k < 3; ++k)
        rig.Runner.SetRow(k, Chosen(QStringLiteral("AT+R%1").arg(k), QStringLiteral("300")));
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.Sent.size(), 1u) << "the first command goes at once";
    // Stop comes 100 ms into the first row's 300 ms delay.
    QTimer::singleShot(100, &rig.Runner, &TBatchRunner::Stop);
    ASSERT_TRUE(rig.Finished.wait(5000));
    EXPECT_TRUE(rig.Finished[0][0].toBool());
    EXPECT_EQ(rig.Sent.size(), 1u);
    // Afterwards the same rows run in full.
    rig.Sent.clear();
    ASSERT_TRUE(rig.Run());
    ASSERT_TRUE(rig.Finished.wait(5000));
    // The second run's Finished is the spy's second entry; false means it ran to its end, not that
    // it was stopped.
    EXPECT_FALSE(rig.Finished[1][0].toBool());
    EXPECT_EQ(rig.Sent.size(), 3u);
}

TEST(BatchRunner, RowsFollowLoadsClearAndTheColumnSwitches)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("b.ini"));
    TRunnerRig rig;
    QSignalSpy changed(&rig.Runner, &TBatchRunner::RowsChanged);
    rig.Runner.SetRow(0, Chosen(QStringLiteral("AT+A"), QStringLiteral("1")));
    // SetRow is the view's own edit and does not emit RowsChanged; only changes made by the runner
    // itself do.
    EXPECT_EQ(changed.size(), 0) << "the view's own edit";
    ASSERT_TRUE(rig.Runner.SaveToFile(name));
    rig.Runner.ChooseAll(true);
    rig.Runner.EnterAll(false);
    // ChooseAll and EnterAll each emit RowsChanged once, not once per row.
    EXPECT_EQ(changed.size(), 2);
    for (const TrBatchRow& r : rig.Runner.Rows())
        EXPECT_TRUE(r.bChosen && !r.bEnter);

    ASSERT_TRUE(rig.Runner.LoadFromFile(name));
    EXPECT_EQ(rig.Runner.Row(0), Chosen(QStringLiteral("AT+A"), QStringLiteral("1")));
    // The file saved before ChooseAll brings back row 1 as unchosen: a load replaces every row,
    // not only the ones in the file.
    EXPECT_FALSE(rig.Runner.Row(1).bChosen);
    EXPECT_EQ(changed.size(), 3);

    QString error;
    EXPECT_FALSE(rig.Runner.LoadFromFile(dir.filePath(QStringLiteral("gone.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rig.Runner.Row(0).sCommand, QStringLiteral("AT+A")) << "a missing file changes nothing";
    // A failed load emits nothing and keeps the rows.
    EXPECT_EQ(changed.size(), 3);

    // An empty file name (nothing picked, nothing named) clears every row.
    EXPECT_TRUE(rig.Runner.LoadFromFile(QString()));
    EXPECT_EQ(rig.Runner.Rows(), TBatchRows{});
    EXPECT_EQ(changed.size(), 4);
}
