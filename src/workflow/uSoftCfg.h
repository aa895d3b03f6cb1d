#pragma once
// "SoftCfg.ini" in the working directory: the texts of the serial settings fields and of the local-IP box,
// remembered across runs. Only texts are kept; what they mean is decided where they are applied.
#include <QString>
#include <QStringList>

// The serial settings as the user typed or picked them.
struct TrSerialTexts {
    QString sComName = QStringLiteral("ttyS0");
    QString sBaud = QStringLiteral("115200");
    QString sParity = QStringLiteral("None");
    QString sByteSize = QStringLiteral("_8");
    QString sStopBits = QStringLiteral("_1");
    QString sFc = QStringLiteral("NFC");

    friend bool operator==(const TrSerialTexts&, const TrSerialTexts&) = default;
};

class TSoftCfg {
public:
    TrSerialTexts FSerial;
    QString FsLoIp;

    // "SoftCfg.ini" resolved against the process's working directory.
    static QString DefaultFileName();

    // The choices offered for each field, the list ones in enumeration value order.
    static QStringList BaudList();
    static QStringList ParityList();
    static QStringList ByteSizeList();
    static QStringList StopBitsList();
    static QStringList FcList();

    // A parity, data-bit or stop-bit text that names no value becomes "None", "_8" or "_1"; a flow-control
    // text that is not in the list becomes "NFC". Port and baud are free texts and stay as they are.
    static TrSerialTexts Valid(TrSerialTexts ATexts);

    // A missing file or key keeps the text held before; what is read is made valid.
    void LoadFromFile(const QString& AsFileName);
    // False with the reason when the file could not be written.
    bool SaveToFile(const QString& AsFileName, QString* AsError = nullptr) const;
};
