/*
 * Keeps the serial and local-IP field texts in SoftCfg.ini through QSettings in INI format, one
 * key per field. LoadFromFile reads each key over the texts already held, then runs Valid, so
 * parity, data bits, stop bits and flow control name an offered choice. SaveToFile writes every
 * key and reports the file's status. Parity, data-bit and stop-bit choices come from TCommCtrl's
 * fill functions; baud and flow-control choices are fixed here.
 */
#include "uSoftCfg.h"

#include "uCommCtrl.h"

#include <QDir>
#include <QSettings>

namespace {
// Keys named after the fields they remember.
const QString csComName = QStringLiteral("dxBarComboCommName");
const QString csBaud = QStringLiteral("dxBarComboBaud");
const QString csParity = QStringLiteral("dxBarComboParity");
const QString csByteSize = QStringLiteral("dxBarComboByteSize");
const QString csStopBits = QStringLiteral("dxBarComboStopBits");
const QString csFc = QStringLiteral("dxBarComboFC");
const QString csLoIp = QStringLiteral("dxBarComboLoIp");

// The text when it names a value of the list `AFill` makes, otherwise the list's default name.
QString ValidName(const QString& AsText, int (*AFill)(QStringList&, int))
{
    QStringList names;
    // The fill function's return value for -1 is taken as the index of the default name in the
    // list it filled.
    const int iDefault = AFill(names, -1);
    return names.contains(AsText) ? AsText : names.value(iDefault);
}
}  // namespace

QString TSoftCfg::DefaultFileName()
{
    return QDir::current().absoluteFilePath(QStringLiteral("SoftCfg.ini"));
}

QStringList TSoftCfg::BaudList()
{
    // The baud list is only offered; Valid never checks baud, so any text typed stays.
    return {QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),  QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
            QStringLiteral("43000"), QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("115200")};
}

QStringList TSoftCfg::ParityList()
{
    QStringList list;
    TCommCtrl::FillParityList(list, int(TParity::None));
    return list;
}

QStringList TSoftCfg::ByteSizeList()
{
    QStringList list;
    TCommCtrl::FillByteSizeList(list, int(TByteSize::_8));
    return list;
}

QStringList TSoftCfg::StopBitsList()
{
    QStringList list;
    TCommCtrl::FillStopBitsList(list, int(TStopBits::_1));
    return list;
}

QStringList TSoftCfg::FcList() { return {QStringLiteral("NFC"), QStringLiteral("FC")}; }

TrSerialTexts TSoftCfg::Valid(TrSerialTexts ATexts)
{
    ATexts.sParity = ValidName(ATexts.sParity, &TCommCtrl::FillParityList);
    ATexts.sByteSize = ValidName(ATexts.sByteSize, &TCommCtrl::FillByteSizeList);
    ATexts.sStopBits = ValidName(ATexts.sStopBits, &TCommCtrl::FillStopBitsList);
    // Flow control falls back to the first choice, "NFC"; for example "XON" becomes "NFC".
    if (!FcList().contains(ATexts.sFc))
        ATexts.sFc = FcList().constFirst();
    return ATexts;
}

void TSoftCfg::LoadFromFile(const QString& AsFileName)
{
    QSettings ini(AsFileName, QSettings::IniFormat);
    // The text already held is the default value, so a missing key or file leaves it unchanged.
    auto read = [&ini](const QString& AsKey, QString& AText) { AText = ini.value(AsKey, AText).toString(); };
    read(csComName, FSerial.sComName);
    read(csBaud, FSerial.sBaud);
    read(csParity, FSerial.sParity);
    read(csByteSize, FSerial.sByteSize);
    read(csStopBits, FSerial.sStopBits);
    read(csFc, FSerial.sFc);
    read(csLoIp, FsLoIp);
    // Validation runs after every key is read, so a bad text in the file never stays held.
    FSerial = Valid(FSerial);
}

bool TSoftCfg::SaveToFile(const QString& AsFileName, QString* AsError) const
{
    QSettings ini(AsFileName, QSettings::IniFormat);
    ini.setValue(csComName, FSerial.sComName);
    ini.setValue(csBaud, FSerial.sBaud);
    ini.setValue(csParity, FSerial.sParity);
    ini.setValue(csByteSize, FSerial.sByteSize);
    ini.setValue(csStopBits, FSerial.sStopBits);
    ini.setValue(csFc, FSerial.sFc);
    ini.setValue(csLoIp, FsLoIp);
    // sync() writes the file now, so status() reflects the write: AccessError is reported as
    // unwritable, and any other error as malformed.
    ini.sync();
    if (ini.status() == QSettings::NoError)
        return true;
    if (AsError)
        *AsError = ini.status() == QSettings::AccessError ? QStringLiteral("the file cannot be written")
                                                          : QStringLiteral("the file is malformed");
    return false;
}
