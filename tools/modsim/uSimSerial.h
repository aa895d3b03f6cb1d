#pragma once
// The serial side: one module on one end of a pseudo-terminal pair (or any serial device). It starts in
// transparent mode, where only the handshake counts: "+++" is answered with "a", then "a" with "+ok", and
// the module is in configuration mode. There it answers AT command lines through the module's AT engine
// until "AT+ENTM" returns it to transparent mode.
//
// Switches make it misbehave: never answer "+ok", answer late, or split every answer by a pause.
#include "uSimSide.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>

class QSocketNotifier;
class QTimer;

class TSimSerial : public QObject, public TSimSide {
    Q_OBJECT
public:
    enum TMode { smTransparent, smWaitA, smConfig };

    ~TSimSerial() override;

    QString sName() const override { return QStringLiteral("serial"); }
    QList<TSimOption> Options() const override;
    bool Wanted(const TSimArgs& AArgs) const override { return AArgs.Has(QStringLiteral("serial")); }
    bool Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError) override;
    QString sReadyText() const override;

    // The protocol without the device, for tests: what the module sends back for received bytes (each item
    // one answer, written as one piece or split by the side).
    QList<QByteArray> Feed(const QByteArray& AData);
    TMode Mode() const { return FMode; }
    void setModule(TSimModule* AModule) { FModule = AModule; }
    void setNoOk(bool v) { FbNoOk = v; }

private:
    void ReadDevice();
    void Answer(const QByteArray& AData);
    void PumpOut();
    void WriteNow(const QByteArray& AData);
    void FlushWrites();
    void Hangup(const QString& AsWhy);
    void Trace(const char* AsDir, const QByteArray& AData);

    TSimModule* FModule = nullptr;
    QString FsPath;
    int FiFd = -1;
    QSocketNotifier* FReadNotifier = nullptr;
    QSocketNotifier* FWriteNotifier = nullptr;
    QByteArray FPendingWrite;
    QList<QPair<int, QByteArray>> FOutQueue;  // answer pieces and the pause before each
    QTimer* FtmrOut = nullptr;
    QTimer* FtmrWaitA = nullptr;  // a module waits this long for the "a" after answering "+++"
    TMode FMode = smTransparent;
    QByteArray FBuffer;           // bytes not yet understood
    bool FbNoOk = false;
    int FiSlowMs = 0;
    int FiSplitMs = 0;
    bool FbLog = false;
};
