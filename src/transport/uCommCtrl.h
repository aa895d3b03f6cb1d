#pragma once
// TCommCtrl: one serial port with its line settings. Opens and closes on request, queues byte blocks for
// writing, cuts received bytes into blocks (at most 1024 bytes, or what arrived before the line stayed
// silent for the read interval timeout) and logs every block sent and received in hex, ASCII or both.
// Everything runs on the thread that owns it (the UI thread); the port only queues writes.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ILineView;
class QTimer;
class TRichEditCtrl;

// The names of these values are also the texts the user picks from and the log prints.
enum class TParity { None = 0, Odd, Even, Mark, Space };
enum class TByteSize { _5 = 0, _6, _7, _8 };
enum class TStopBits { _1 = 0, _1_5, _2 };
enum class TDtrControl { DtrEnable = 0, DtrDisable, DtrHandshake };
enum class TRtsControl { RtsEnable = 0, RtsDisable, RtsHandshake, RtsTransmissionAvailable };

// The user's flow-control choice.
enum TFcType { ftNone = 0, ftRtcCts, ftXonXoff };

// The serial settings handed to the serial transceiver's SetTrxParam.
struct TrOpenCom {
    QByteArray sComName;           // 8-bit text in the system code page
    quint32 BaudRate = 9600;
    TParity Parity = TParity::None;
    TByteSize ByteSize = TByteSize::_8;
    TStopBits StopBits = TStopBits::_1;
    quint32 iReadIntervalTimeout = 50;
    TFcType FcType = ftNone;
};

class TCommCtrl : public QObject {
    Q_OBJECT
public:
    // Largest block handed to the receive handler.
    static constexpr int ciMaxBlockSize = 1024;
    static constexpr qint64 ciReadBufferSize = 2048;

    using TRcvDataEvent = std::function<void(TCommCtrl* ASender, const char* ABuffer, quint16 ABufferLength)>;

    explicit TCommCtrl(QObject* AOwner = nullptr);
    // Closes the port first.
    ~TCommCtrl() override;

    // Replaces the log controller by a new one on `ARichEdit` (source tag empty, head filter kind,
    // source and time, message size 12, ASCII data) and returns it; the port control owns it.
    TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit);
    TRichEditCtrl* LogCtrl() const { return FLogCtrl.get(); }

    // Closes the port if open, recomputes the read interval timeout from the baud rate and opens the port
    // with the current settings. Logged either way; true when the port is open.
    bool Open();
    // Always ends closed; always true.
    bool Close();
    // Queues a block for writing; false when the port is closed, the block is empty or cannot be queued.
    bool SendPbuf(const char* pDataToWrite, quint16 dwSizeofDataToWrite);
    // The whole text, in blocks of at most 65535 bytes; false when one of them could not be queued.
    bool SendStr(const QByteArray& psSendStr);
    void SetOnMyRcvData(TRcvDataEvent AHandler) { FOnMyRcvData = std::move(AHandler); }

    // The receive handler: logs a block, then hands it on. Blocks of length 0 are ignored.
    virtual void DoReceiveData(const char* ABuffer, quint16 ABufferLength);
    // A received block as text: serial text is in the system's 8-bit code page.
    static QString DecodeBlock(const QByteArray& ABlock);

    bool OpenStatus() const { return FOpenStatus; }
    // Why the last Open failed, in the port's words (the log only names the port).
    QString sLastError() const { return FsLastError; }

    // Line settings. Changed while the port is open, everything but the port name reaches the port at once;
    // the port name takes effect at the next Open.
    QString sComName() const { return FsComName; }
    void setsComName(const QString& v) { FsComName = v; }
    quint32 BaudRate() const { return FBaudRate; }
    void setBaudRate(quint32 v);
    TParity Parity() const { return FParity; }
    void setParity(TParity v);
    TByteSize ByteSize() const { return FByteSize; }
    void setByteSize(TByteSize v);
    TStopBits StopBits() const { return FStopBits; }
    void setStopBits(TStopBits v);
    bool bParityCheck() const { return FbParityCheck; }
    void setbParityCheck(bool v) { FbParityCheck = v; }
    bool bOutxCtsFlow() const { return FbOutxCtsFlow; }
    void setbOutxCtsFlow(bool v);
    bool bOutxDsrFlow() const { return FbOutxDsrFlow; }
    void setbOutxDsrFlow(bool v) { FbOutxDsrFlow = v; }
    TDtrControl DtrControl() const { return FDtrControl; }
    void setDtrControl(TDtrControl v);
    bool bDsrSensitivity() const { return FbDsrSensitivity; }
    void setbDsrSensitivity(bool v) { FbDsrSensitivity = v; }
    bool bTxContinueOnXoff() const { return FbTxContinueOnXoff; }
    void setbTxContinueOnXoff(bool v) { FbTxContinueOnXoff = v; }
    bool bOutxXonXoffFlow() const { return FbOutxXonXoffFlow; }
    void setbOutxXonXoffFlow(bool v);
    bool bInxXonXoffFlow() const { return FbInxXonXoffFlow; }
    void setbInxXonXoffFlow(bool v);
    bool bReplaceWhenParityError() const { return FbReplaceWhenParityError; }
    void setbReplaceWhenParityError(bool v) { FbReplaceWhenParityError = v; }
    bool bIgnoreNullChar() const { return FbIgnoreNullChar; }
    void setbIgnoreNullChar(bool v) { FbIgnoreNullChar = v; }
    TRtsControl RtsControl() const { return FRtsControl; }
    void setRtsControl(TRtsControl v);
    quint32 iReadIntervalTimeout() const { return FiReadIntervalTimeout; }
    void setiReadIntervalTimeout(quint32 v);
    quint16 XonLimit() const { return FXonLimit; }
    void setXonLimit(quint16 v) { FXonLimit = v; }
    quint16 XoffLimit() const { return FXoffLimit; }
    void setXoffLimit(quint16 v) { FXoffLimit = v; }
    char XonChar() const { return FXonChar; }
    void setXonChar(char v) { FXonChar = v; }
    char XoffChar() const { return FXoffChar; }
    void setXoffChar(char v) { FXoffChar = v; }

    // The read interval timeout Open sets for a baud rate: 100 ms above 20000 baud, 250 ms at 1200 baud or
    // less, otherwise 265 - 0.01223 * baud rounded up.
    static quint32 ReadIntervalForBaud(quint32 AiBaud);

    // Names of the serial ports present, in the order the system lists them.
    static QStringList GetComList();
    // All names of an enumeration in value order into `AList`; returns the index of `AValue`, or of the
    // default name ("None", "_8", "_1") when `AValue` is not among them.
    static int FillParityList(QStringList& AList, int AValue);
    static int FillByteSizeList(QStringList& AList, int AValue);
    static int FillStopBitsList(QStringList& AList, int AValue);
    // Text to value by name; -1 for an unknown text.
    static int TextToParity(const QString& AsText);
    static int TextToByteSize(const QString& AsText);
    static int TextToStopBits(const QString& AsText);
    // "FC" gives ftRtcCts, "FCR" ftXonXoff, anything else ftNone.
    static TFcType TextToFcType(const QString& AsText);
    static QString ParityName(TParity AValue);
    static QString ByteSizeName(TByteSize AValue);
    static QString StopBitsName(TStopBits AValue);

signals:
    // After every Open and Close (also when the port closed itself), with the state it is in now.
    void OpenStatusChanged(bool AbOpen);

private:
    void ReadPending();
    void FlushBlock();
    void PumpBlocks();
    void PortError(int AError);
    void ApplyIfOpen(const std::function<bool()>& AApply);
    QSerialPort::FlowControl FlowOf() const;
    // Applies the line settings to the open port; false with the port's reason when one is refused.
    bool ApplyLineSettings(QString* AsWhy = nullptr);
    void ApplyControlLines();
    void LogBlock(const QByteArray& ABlock, bool AbTx);
    void LogWarn(const QString& AsText);

    QSerialPort* FPort = nullptr;
    QTimer* FtmrBlock = nullptr;
    QByteArray FRcvBuffer;          // bytes of the block being received
    QList<QByteArray> FBlocks;      // complete blocks not yet handed on
    bool FbInDeliver = false;
    bool FbLost = false;            // the open port failed; closing is queued
    QString FsLastError;
    bool FOpenStatus = false;
    std::unique_ptr<TRichEditCtrl> FLogCtrl;
    TRcvDataEvent FOnMyRcvData;

    QString FsComName = QStringLiteral("ttyS0");
    quint32 FBaudRate = 9600;
    TParity FParity = TParity::None;
    TByteSize FByteSize = TByteSize::_8;
    TStopBits FStopBits = TStopBits::_1;
    bool FbParityCheck = false;
    bool FbOutxCtsFlow = false;
    bool FbOutxDsrFlow = false;
    TDtrControl FDtrControl = TDtrControl::DtrDisable;
    bool FbDsrSensitivity = false;
    bool FbTxContinueOnXoff = false;
    bool FbOutxXonXoffFlow = false;
    bool FbInxXonXoffFlow = false;
    bool FbReplaceWhenParityError = false;
    bool FbIgnoreNullChar = false;
    TRtsControl FRtsControl = TRtsControl::RtsDisable;
    quint32 FiReadIntervalTimeout = 20;
    quint16 FXonLimit = 10;
    quint16 FXoffLimit = 10;
    char FXonChar = 0x11;
    char FXoffChar = 0x13;
};
