#pragma once
// The grid, its read and write workflows and a transceiver over a copy of the shipped command set, for the
// tests that read and write simulated modules: over the network in a throwaway lab, or on a
// pseudo-terminal. The transceiver's log tells what went out; the main log holds the workflows' lines.
#include "uDmDatabase.h"
#include "uMemoryLineView.h"
#include "uParamGridModel.h"
#include "uParamRead.h"
#include "uParamWrite.h"
#include "uRichEditCtrl.h"
#include "uSendHub.h"
#include "uTRX.h"
#include "uUartTrx.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Every command the shipped command set shows without opening a category, top to bottom.
inline const QStringList cVisibleCommands{"VER",  "MID",  "MAC",   "E",    "WEBU",   "SOCKA",  "SOCKPORTA", "SOCKLKA",
                                          "WANN", "DNS",  "WEBPORT", "SEARCH", "UART", "UARTTE", "RFCEN"};

struct TParamRig {
    QTemporaryDir Dir;
    TDmDatabase Db;
    TSendHub Hub;
    TMemoryLineView TrxView;  // frames the transceiver sent and received
    TMemoryLineView MainView; // the workflows' result lines
    TRichEditCtrl MainLog{&MainView, QString()};
    std::unique_ptr<TParamGridModel> Grid;
    std::unique_ptr<TParamRead> Read;
    std::unique_ptr<TParamWrite> Write;

    ~TParamRig()
    {
        Write.reset();
        Read.reset();
        Grid.reset();
        Hub.SetTrx(nullptr);
    }
    // Opens the command set and takes `ATrx` as the current transceiver.
    bool Make(std::unique_ptr<TTrx> ATrx)
    {
        if (!QFile::copy(QStringLiteral(ZYK_DATA_DB), Dir.filePath(QStringLiteral("data.db"))) ||
            Db.Open(Dir.path()) != TDmDatabase::orOk)
            return false;
        ATrx->CreatLogCtrl(&TrxView);
        Hub.SetTrx(std::move(ATrx));
        Grid = std::make_unique<TParamGridModel>(Db, Hub);
        Read = std::make_unique<TParamRead>(*Grid, Hub, Db, &MainLog);
        Write = std::make_unique<TParamWrite>(*Grid, Hub, &MainLog);
        return true;
    }
    QModelIndex Row(const QString& AsWord) const { return Grid->GridRowByName(TQueryOrder::GetCmdRowName(AsWord)); }
    TeContentStyle Style(const QString& AsWord) const { return Grid->ContentStyle(Row(AsWord)); }
    QString Values(const QString& AsWord) const { return Grid->GetsParamsByGridRow(Row(AsWord)); }

    // The AT texts the transceiver sent, in order, without their line ends ("AT+VER", "AT+DNS=1.1.1.1").
    QStringList Sent() const
    {
        QStringList texts;
        for (const TLogEntry& e : TrxView.Entries())
            if (e.sHead.contains(QLatin1String("[Tx ->]")) && e.sMsg.startsWith(QLatin1String("AT+")))
                texts << e.sMsg.trimmed();
        return texts;
    }
    // The sent texts addressed to one peer address (network only; the head names it).
    QStringList SentTo(const QString& AsIp) const
    {
        QStringList texts;
        for (const TLogEntry& e : TrxView.Entries())
            if (e.sHead.contains(QLatin1String("[Tx ->]")) && e.sHead.contains(QStringLiteral("-> %1:").arg(AsIp)) &&
                e.sMsg.startsWith(QLatin1String("AT+")))
                texts << e.sMsg.trimmed();
        return texts;
    }
    static QStringList Words(const TOrderQueue& AQueue)
    {
        QStringList words;
        for (TOrder* o : AQueue)
            words << (o->AsQueryOrder() ? o->AsQueryOrder()->sCmdWord() : o->sToSendText().trimmed());
        return words;
    }
    int MainLines(const QString& AsHeadPart, const QString& AsMsg) const { return MainView.CountEntries(AsHeadPart, AsMsg); }
    std::string MainDump() const { return MainView.Texts().join(QLatin1Char('\n')).toStdString(); }
    std::string TrxDump() const { return TrxView.Texts().join(QLatin1Char('\n')).toStdString(); }
};

// A serial transceiver on `AsPort` at 115200 baud with a short line rest and an hour-long send interval
// (answers move the queue), opened and handed to the rig; null after a failure the test reports.
inline TUartTrx* MakeSerialRig(TParamRig& ARig, const QString& AsPort)
{
    auto trx = std::make_unique<TUartTrx>();
    trx->setTiming({5, 3000});
    TrOpenCom p;
    p.sComName = AsPort.toLocal8Bit();
    p.BaudRate = 115200;
    trx->SetTrxParam(p);
    trx->SetQueueParams(600000, 1);
    TUartTrx* uart = trx.get();
    if (!ARig.Make(std::move(trx)) || !uart->SetIsActive(true))
        return nullptr;
    return uart;
}

