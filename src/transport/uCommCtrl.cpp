/*
 * Drives one serial port through QSerialPort: Open applies every stored line setting, each setter
 * pushes its value to an already open port, and SendPbuf/SendStr queue writes. Received bytes
 * gather in FRcvBuffer until 1024 of them or a silence of the read interval timeout (the
 * single-shot FtmrBlock) close a block. Blocks wait in FBlocks and PumpBlocks hands them on one at
 * a time through DoReceiveData, which logs them and calls the handler. A lost device is noticed in
 * PortError and closed from a queued call, and OpenStatusChanged follows every Open and Close.
 */
#include "uCommCtrl.h"

#include "uProFun.h"
#include "uRichEditCtrl.h"

#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QStringList cParityNames{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                               QStringLiteral("Space")};
const QStringList cByteSizeNames{QStringLiteral("_5"), QStringLiteral("_6"), QStringLiteral("_7"), QStringLiteral("_8")};
const QStringList cStopBitsNames{QStringLiteral("_1"), QStringLiteral("_1_5"), QStringLiteral("_2")};

// Copies all names into AList and returns AValue when it indexes one of them, else AiDefault;
// FillByteSizeList(list, 7) gives 3, the index of "_8".
int FillList(QStringList& AList, const QStringList& ANames, int AValue, int AiDefault)
{
    AList = ANames;
    return AValue >= 0 && AValue < ANames.size() ? AValue : AiDefault;
}

// A TParity value outside the named cases also falls through to NoParity.
QSerialPort::Parity ToQt(TParity v)
{
    switch (v) {
    case TParity::Odd: return QSerialPort::OddParity;
    case TParity::Even: return QSerialPort::EvenParity;
    case TParity::Mark: return QSerialPort::MarkParity;
    case TParity::Space: return QSerialPort::SpaceParity;
    case TParity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::DataBits ToQt(TByteSize v)
{
    switch (v) {
    case TByteSize::_5: return QSerialPort::Data5;
    case TByteSize::_6: return QSerialPort::Data6;
    case TByteSize::_7: return QSerialPort::Data7;
    case TByteSize::_8: break;
    }
    return QSerialPort::Data8;
}

// Linux has no setting for 1.5 stop bits; the two-stop-bit setting is what gives 1.5 stop bits on the
// usual UARTs when a character has 5 data bits.
QSerialPort::StopBits ToQt(TStopBits v)
{
    return v == TStopBits::_1 ? QSerialPort::OneStop : QSerialPort::TwoStop;
}

}  // namespace

QString TCommCtrl::DecodeBlock(const QByteArray& ABlock)
{
    return QString::fromLocal8Bit(ABlock);
}

// The interval set here is the field's initial value; Open replaces it with the value for the baud
// rate.
TCommCtrl::TCommCtrl(QObject* AOwner) : QObject(AOwner)
{
    FPort = new QSerialPort(this);
    FtmrBlock = new QTimer(this);
    FtmrBlock->setSingleShot(true);
    FtmrBlock->setTimerType(Qt::PreciseTimer);
    FtmrBlock->setInterval(int(FiReadIntervalTimeout));
    // The timer fires only after the line has stayed silent for the whole interval, since
    // ReadPending restarts it on every arrival.
    connect(FtmrBlock, &QTimer::timeout, this, &TCommCtrl::FlushBlock);
    connect(FPort, &QSerialPort::readyRead, this, &TCommCtrl::ReadPending);
    // The port's error enum is passed as int so PortError can be declared without the enum in its
    // signature.
    connect(FPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { PortError(int(e)); });
}

TCommCtrl::~TCommCtrl()
{
    // Quietly: the log may be gone with its window by now.
    FOnMyRcvData = nullptr;
    // Stopped so FlushBlock cannot run on a half-destroyed object; the port is closed directly,
    // not through Close, which would write to the log and emit OpenStatusChanged.
    FtmrBlock->stop();
    if (FPort->isOpen())
        FPort->close();
    FOpenStatus = false;
}

TRichEditCtrl* TCommCtrl::CreatLogCtrl(ILineView* ARichEdit)
{
    FLogCtrl = std::make_unique<TRichEditCtrl>(ARichEdit, QString());
    FLogCtrl->setHeadFilter(TsetHeadType{htLineType, htWhois, htTime});
    FLogCtrl->setMsgFontSize(12);
    FLogCtrl->setDataHexAscType(haAsc);
    return FLogCtrl.get();
}

// At 9600 baud: 26500000 - 1223 * 9600 = 14759200, and (14759200 + 99999) / 100000 = 148 ms in
// integer division.
quint32 TCommCtrl::ReadIntervalForBaud(quint32 AiBaud)
{
    if (AiBaud > 20000)
        return 100;
    if (AiBaud <= 1200)
        return 250;
    // 265 - 0.01223 * baud, rounded up, in whole numbers of 1/100000 ms.
    const qint64 scaled = 26500000LL - 1223LL * AiBaud;
    return quint32((scaled + 99999) / 100000);
}

bool TCommCtrl::Open()
{
    // The guard emits OpenStatusChanged on every return path, including the early false return
    // after a failed open is logged.
    const auto notify = qScopeGuard([this] { emit OpenStatusChanged(FOpenStatus); });
    if (FPort->isOpen()) {
        FtmrBlock->stop();
        FPort->close();
    }
    FOpenStatus = false;
    FRcvBuffer.clear();
    FBlocks.clear();
    FbLost = false;
    // Recomputed before the port opens, so a baud rate set while closed still picks its interval.
    setiReadIntervalTimeout(ReadIntervalForBaud(FBaudRate));

    FsLastError.clear();
    FPort->setPortName(FsComName);
    FPort->setReadBufferSize(ciReadBufferSize);
    // An empty name never reaches QSerialPort::open; the short-circuit keeps the port untouched
    // and the error text is made up below.
    bool ok = !FsComName.isEmpty() && FPort->open(QIODevice::ReadWrite);
    if (!ok) {
        FsLastError = FsComName.isEmpty() ? QStringLiteral("no port name") : FPort->errorString();
    } else if (!ApplyLineSettings(&FsLastError)) {
        FPort->close();
        ok = false;
    } else {
        // Bytes the driver held from before this open are dropped, so the first block received
        // belongs to this session.
        FPort->clear(QSerialPort::AllDirections);
        ApplyControlLines();
        FPort->clearError();
    }
    FOpenStatus = ok;

    // Without a log controller the result is just FOpenStatus.
    if (FLogCtrl) {
        FLogCtrl->setWhois(ok ? FsComName : QString());
        if (!ok) {
            FLogCtrl->AddWarn(FsComName + QStringLiteral(" Open Failure "));
            return false;
        }
        // The three-string arg fills %3, %4 and %5 at once, leaving %6 for the timeout.
        FLogCtrl->AddOk(QStringLiteral("%1 (%2,%3,%4,%5,%6) Opend ")
                            .arg(FsComName)
                            .arg(FBaudRate)
                            .arg(ParityName(FParity), ByteSizeName(FByteSize), StopBitsName(FStopBits))
                            .arg(FiReadIntervalTimeout));
    }
    return FOpenStatus;
}

bool TCommCtrl::Close()
{
    // Partial data is thrown away, not flushed to the handler, so a closed port delivers nothing
    // more.
    FtmrBlock->stop();
    FRcvBuffer.clear();
    FBlocks.clear();
    if (FPort->isOpen())
        FPort->close();
    FPort->clearError();
    FOpenStatus = false;
    if (FLogCtrl) {
        FLogCtrl->AddOk(QStringLiteral("Serial port ") + FsComName + QStringLiteral(" closed"));
        FLogCtrl->setWhois(QString());
    }
    emit OpenStatusChanged(false);
    return true;
}

bool TCommCtrl::SendPbuf(const char* pDataToWrite, quint16 dwSizeofDataToWrite)
{
    bool queued = false;
    // Success means QSerialPort accepted all bytes into its write buffer, not that they left the
    // line.
    if (FOpenStatus && FPort->isOpen() && pDataToWrite && dwSizeofDataToWrite > 0)
        queued = FPort->write(pDataToWrite, dwSizeofDataToWrite) == qint64(dwSizeofDataToWrite);
    if (FLogCtrl) {
        if (!queued) {
            FLogCtrl->AddWarn(QStringLiteral("Send failure !"));
            return false;
        }
        // Only a block that was queued is logged as sent.
        LogBlock(QByteArray(pDataToWrite, dwSizeofDataToWrite), true);
    }
    return queued;
}

// A text longer than one block goes out in blocks of at most 65535 bytes, so nothing of it is cut off.
bool TCommCtrl::SendStr(const QByteArray& psSendStr)
{
    // An empty text goes through SendPbuf with size 0 and so returns false.
    if (psSendStr.size() <= 0xFFFF)
        return SendPbuf(psSendStr.constData(), quint16(psSendStr.size()));
    // 150000 bytes go out as 65535, 65535 and 18930; at the first refused block the loop stops and
    // earlier blocks stay queued.
    for (qsizetype at = 0; at < psSendStr.size(); at += 0xFFFF)
        if (!SendPbuf(psSendStr.constData() + at, quint16(qMin<qsizetype>(0xFFFF, psSendStr.size() - at))))
            return false;
    return true;
}

void TCommCtrl::DoReceiveData(const char* ABuffer, quint16 ABufferLength)
{
    if (!ABuffer || ABufferLength == 0)
        return;
    // Logged before the handler runs, so the log shows the block even if the handler closes the
    // port.
    if (FLogCtrl)
        LogBlock(QByteArray(ABuffer, ABufferLength), false);
    if (FOnMyRcvData)
        FOnMyRcvData(this, ABuffer, ABufferLength);
}

void TCommCtrl::LogBlock(const QByteArray& ABlock, bool AbTx)
{
    // With haUnknow both the hex line and the text line are written.
    const THexAscType hat = FLogCtrl->DataHexAscType();
    if (hat == haHex || hat == haUnknow) {
        const QString hex = BytesToHexText(ABlock, QStringLiteral(" "));
        AbTx ? FLogCtrl->AddTx(hex, haHex) : FLogCtrl->AddRxOk(hex, haHex);
    }
    if (hat == haAsc || hat == haUnknow) {
        const QString text = DecodeBlock(ABlock);
        if (AbTx) {
            FLogCtrl->AddTx(text, haAsc);
        } else {
            QByteArray bytes = ABlock;
            // The "+ERR:" check runs only in pure ASCII mode; with haUnknow a received text line
            // is always logged as OK.
            if (hat == haAsc && BytesStartsWith(bytes, QByteArrayLiteral("+ERR:"), false, false))
                FLogCtrl->AddRxErr(text, haAsc);
            else
                FLogCtrl->AddRxOk(text, haAsc);
        }
    }
}

void TCommCtrl::LogWarn(const QString& AsText)
{
    if (FLogCtrl)
        FLogCtrl->AddWarn(AsText);
}

// Reception: bytes collect until 1024 of them make a block or the line stays silent for the read interval
// timeout. Complete blocks go to the handler one at a time: a handler that processes events (the
// transceiver waits after each write) does not start on the next block before it returns.
void TCommCtrl::ReadPending()
{
    if (!FOpenStatus)
        return;
    FRcvBuffer += FPort->readAll();
    // 2500 bytes arriving at once give two 1024-byte blocks and leave 452 bytes waiting for more
    // data or the timer.
    while (FRcvBuffer.size() >= ciMaxBlockSize) {
        FBlocks.append(FRcvBuffer.left(ciMaxBlockSize));
        FRcvBuffer.remove(0, ciMaxBlockSize);
    }
    // When the data ended exactly on a block edge there is nothing left to time, so the timer
    // stops.
    if (FRcvBuffer.isEmpty())
        FtmrBlock->stop();
    else
        FtmrBlock->start();
    PumpBlocks();
}

void TCommCtrl::FlushBlock()
{
    if (!FRcvBuffer.isEmpty()) {
        FBlocks.append(FRcvBuffer);
        FRcvBuffer.clear();
    }
    PumpBlocks();
}

void TCommCtrl::PumpBlocks()
{
    // A handler that processes events can re-enter through ReadPending or FlushBlock; blocks they
    // add are picked up by the running loop, which rereads FBlocks each pass.
    if (FbInDeliver)
        return;
    FbInDeliver = true;
    const QPointer<TCommCtrl> self(this);
    while (!FBlocks.isEmpty()) {
        const QByteArray block = FBlocks.takeFirst();
        DoReceiveData(block.constData(), quint16(block.size()));
        // After the object is gone no member may be touched, so FbInDeliver is left as it is.
        if (!self)
            return;  // a handler destroyed the port control
    }
    FbInDeliver = false;
}

// A port that goes away while open (a USB adapter pulled, the far end of a pseudo-terminal closed) reports
// a resource or read error, and keeps reporting it: the port is closed, once, outside the port's own
// notification.
void TCommCtrl::PortError(int AError)
{
    const auto e = QSerialPort::SerialPortError(AError);
    // Only the first resource or read error of an open port counts; Open resets FbLost for the
    // next session.
    if (!FOpenStatus || FbLost || (e != QSerialPort::ResourceError && e != QSerialPort::ReadError))
        return;
    FbLost = true;
    // The port's own error text may still name an earlier, unrelated failure.
    const QString why = e == QSerialPort::ResourceError ? QStringLiteral("the device is gone") : QStringLiteral("reading failed (unplugged, or closed at the other end)");
    // Closing from inside the errorOccurred emission is avoided by queuing it; the check inside
    // skips the close if the port was already closed or reopened, since Open clears FbLost.
    QTimer::singleShot(0, this, [this, why] {
        if (!FbLost || !FOpenStatus)
            return;
        LogWarn(QStringLiteral("Serial port %1 lost: %2").arg(FsComName, why));
        Close();
    });
}

QSerialPort::FlowControl TCommCtrl::FlowOf() const
{
    // Hardware flow wins when software flow is also asked for.
    if (FbOutxCtsFlow || FRtsControl == TRtsControl::RtsHandshake)
        return QSerialPort::HardwareControl;
    if (FbOutxXonXoffFlow || FbInxXonXoffFlow)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

bool TCommCtrl::ApplyLineSettings(QString* AsWhy)
{
    // The baud rate is clamped to fit setBaudRate's qint32; the && chain stops at the first
    // refused setting, so errorString names that one.
    const bool ok = FPort->setBaudRate(qint32(qMin<quint32>(FBaudRate, quint32(INT_MAX)))) && FPort->setDataBits(ToQt(FByteSize))
                    && FPort->setParity(ToQt(FParity)) && FPort->setStopBits(ToQt(FStopBits)) && FPort->setFlowControl(FlowOf());
    if (!ok && AsWhy)
        *AsWhy = FPort->errorString();
    return ok;
}

// DTR and RTS as asked, where the line exists: pseudo-terminals and some adapters have no modem lines,
// which is no reason to refuse the port.
void TCommCtrl::ApplyControlLines()
{
    if (!FPort->isOpen())
        return;
    // With DtrHandshake DTR is left to the port.
    if (FDtrControl != TDtrControl::DtrHandshake)
        FPort->setDataTerminalReady(FDtrControl == TDtrControl::DtrEnable);
    // Under hardware flow control RTS is left to the port, as it is with RtsTransmissionAvailable.
    if (FPort->flowControl() != QSerialPort::HardwareControl
        && (FRtsControl == TRtsControl::RtsEnable || FRtsControl == TRtsControl::RtsDisable))
        FPort->setRequestToSend(FRtsControl == TRtsControl::RtsEnable);
    // Refused modem lines leave an error on the port, which is cleared so it is not mistaken for a
    // later failure.
    FPort->clearError();
}

// One setting changed under an open port: it goes to the port at once. A setting the port refuses (a
// pseudo-terminal knows 8 data bits only) is named in the log; the port stays open with its old value.
void TCommCtrl::ApplyIfOpen(const std::function<bool()>& AApply)
{
    // On a closed port the value is only stored; Open applies it through ApplyLineSettings.
    if (!FOpenStatus || !FPort->isOpen())
        return;
    if (!AApply())
        LogWarn(QStringLiteral("Serial port %1: %2").arg(FsComName, FPort->errorString()));
    FPort->clearError();
}

void TCommCtrl::setBaudRate(quint32 v)
{
    FBaudRate = v;
    ApplyIfOpen([this] { return FPort->setBaudRate(qint32(qMin<quint32>(FBaudRate, quint32(INT_MAX)))); });
}

void TCommCtrl::setParity(TParity v)
{
    FParity = v;
    ApplyIfOpen([this] { return FPort->setParity(ToQt(FParity)); });
}

void TCommCtrl::setByteSize(TByteSize v)
{
    FByteSize = v;
    ApplyIfOpen([this] { return FPort->setDataBits(ToQt(FByteSize)); });
}

void TCommCtrl::setStopBits(TStopBits v)
{
    FStopBits = v;
    ApplyIfOpen([this] { return FPort->setStopBits(ToQt(FStopBits)); });
}

void TCommCtrl::setbOutxCtsFlow(bool v)
{
    FbOutxCtsFlow = v;
    ApplyIfOpen([this] { return FPort->setFlowControl(FlowOf()); });
}

void TCommCtrl::setbOutxXonXoffFlow(bool v)
{
    FbOutxXonXoffFlow = v;
    ApplyIfOpen([this] { return FPort->setFlowControl(FlowOf()); });
}

void TCommCtrl::setbInxXonXoffFlow(bool v)
{
    FbInxXonXoffFlow = v;
    ApplyIfOpen([this] { return FPort->setFlowControl(FlowOf()); });
}

void TCommCtrl::setDtrControl(TDtrControl v)
{
    FDtrControl = v;
    // ApplyControlLines itself also returns at once when the port is not open.
    if (FOpenStatus)
        ApplyControlLines();
}

void TCommCtrl::setRtsControl(TRtsControl v)
{
    FRtsControl = v;
    // Flow control is set first because ApplyControlLines decides on RTS from the port's current
    // flow control.
    ApplyIfOpen([this] { return FPort->setFlowControl(FlowOf()); });
    if (FOpenStatus)
        ApplyControlLines();
}

void TCommCtrl::setiReadIntervalTimeout(quint32 v)
{
    FiReadIntervalTimeout = v;
    // A running timer starts again with the new interval.
    FtmrBlock->setInterval(int(qMin<quint32>(v, quint32(INT_MAX))));
}

QStringList TCommCtrl::GetComList()
{
    QStringList names;
    // portName gives the name without its device path.
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& p : ports)
        names << p.portName();
    return names;
}

int TCommCtrl::FillParityList(QStringList& AList, int AValue) { return FillList(AList, cParityNames, AValue, 0); }
int TCommCtrl::FillByteSizeList(QStringList& AList, int AValue) { return FillList(AList, cByteSizeNames, AValue, 3); }
int TCommCtrl::FillStopBitsList(QStringList& AList, int AValue) { return FillList(AList, cStopBitsNames, AValue, 0); }
int TCommCtrl::TextToParity(const QString& AsText) { return int(cParityNames.indexOf(AsText)); }
int TCommCtrl::TextToByteSize(const QString& AsText) { return int(cByteSizeNames.indexOf(AsText)); }
int TCommCtrl::TextToStopBits(const QString& AsText) { return int(cStopBitsNames.indexOf(AsText)); }

TFcType TCommCtrl::TextToFcType(const QString& AsText)
{
    if (AsText == QLatin1String("FC"))
        return ftRtcCts;
    if (AsText == QLatin1String("FCR"))
        return ftXonXoff;
    return ftNone;
}

// For a value outside the list QList::value returns an empty string.
QString TCommCtrl::ParityName(TParity AValue) { return cParityNames.value(int(AValue)); }
QString TCommCtrl::ByteSizeName(TByteSize AValue) { return cByteSizeNames.value(int(AValue)); }
QString TCommCtrl::StopBitsName(TStopBits AValue) { return cStopBitsNames.value(int(AValue)); }
