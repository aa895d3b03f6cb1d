/*
 * Builds the terminal dialog for one module and ties it to the host's notification channels. The
 * constructor turns the MAC into two notify ids, one for texts coming from the module and one for
 * texts going to the program, and subscribes to the first; the destructor unsubscribes, so the
 * subscription lasts exactly as long as the window. Notify appends incoming text to the read-only
 * traffic view, and SendLine publishes the typed line on the outgoing id. The Send button, the
 * Enter key and the log button all end in SendLine.
 */
#include "uExampleTerminal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The window's texts in Chinese and in English, chosen by the default locale.
QString Text(const char* AsEnglish, const QString& AsChinese)
{
    return QLocale().language() == QLocale::Chinese ? AsChinese : QString::fromLatin1(AsEnglish);
}
} // namespace

// Both ids are fixed in the initializer list, before the body subscribes: for a MAC "M1" the names
// are "M1/Dev2Dll" and "Dll2Dev/M1".
TExampleTerminal::TExampleTerminal(IPluginHost& AHost, const QString& AsMac, const QString& AsIp, QWidget* AParent)
    : QDialog(AParent), FHost(AHost), FsMac(AsMac), FiFromModule(AHost.NotifyId(AsMac + QStringLiteral("/Dev2Dll"))),
      FiToProgram(AHost.NotifyId(QStringLiteral("Dll2Dev/") + AsMac)), FTraffic(new QPlainTextEdit(this)),
      FLine(new QLineEdit(this)), FSend(new QPushButton(Text("Send", QStringLiteral("发送")), this)),
      FLog(new QPushButton(Text("To log", QStringLiteral("写入日志")), this))
{
    setObjectName(QStringLiteral("frmExampleTerminal"));
    // The bar tells only the MAC, and a module on the serial port may have none.
    QString module = AsIp.isEmpty() ? AsMac : QStringLiteral("%1 (%2)").arg(AsMac, AsIp);
    // Only an empty MAC and an empty address together leave this empty.
    if (module.isEmpty())
        module = Text("the module on the serial port", QStringLiteral("串口上的模块"));
    setWindowTitle(Text("Terminal - %1", QStringLiteral("终端 - %1")).arg(module));
    resize(560, 380);

    auto* heading = new QLabel(Text("Traffic with the module", QStringLiteral("与模块的往来数据")), this);
    heading->setBuddy(FTraffic);
    FTraffic->setObjectName(QStringLiteral("memTraffic"));
    FTraffic->setReadOnly(true);
    FTraffic->setAccessibleName(heading->text());
    FTraffic->setFont(QFont(QStringLiteral("monospace")));
    FLine->setObjectName(QStringLiteral("edtLine"));
    FLine->setPlaceholderText(Text("AT command, Enter sends it", QStringLiteral("AT 命令，回车发送")));
    FLine->setAccessibleName(Text("Line to send", QStringLiteral("要发送的行")));
    FSend->setObjectName(QStringLiteral("btnSend"));
    FSend->setDefault(true);
    FLog->setObjectName(QStringLiteral("btnLog"));
    FLog->setToolTip(Text("Writes the line into the program's log", QStringLiteral("把这一行写入程序的日志")));

    auto* row = new QHBoxLayout;
    row->addWidget(FLine, 1);
    row->addWidget(FSend);
    row->addWidget(FLog);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(FTraffic, 1);
    layout->addLayout(row);

    connect(FSend, &QPushButton::clicked, this, [this] { SendLine(QStringLiteral("Str")); });
    // Enter clicks the Send button rather than calling SendLine, so Enter and a click take one
    // path.
    connect(FLine, &QLineEdit::returnPressed, FSend, &QPushButton::click);
    connect(FLog, &QPushButton::clicked, this, [this] { SendLine(QStringLiteral("Log")); });
    FHost.Subscribe(FiFromModule, this);
}

TExampleTerminal::~TExampleTerminal() { FHost.Unsubscribe(FiFromModule, this); }

void TExampleTerminal::Notify(int AiId, const TPluginParams& AParams)
{
    // Any other id delivered to this subscriber is ignored.
    if (AiId != FiFromModule)
        return;
    // Line ends shown as they came, so a reply's "\r\n" stays visible.
    QString text = AParams.Text(0);
    // A reply "OK\r\n" is shown as "<- OK\r\n", with the backslashes as literal characters.
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    FTraffic->appendPlainText(QStringLiteral("<- ") + text);
}

void TExampleTerminal::SendLine(const QString& AsKind)
{
    const QString line = FLine->text();
    // An empty field publishes nothing, whichever button was used.
    if (line.isEmpty())
        return;
    TPluginParams params;
    params.Add(QString(), AsKind);
    // The program sends the text as it is: a command carries its own line end.
    params.Add(QString(), AsKind == QLatin1String("Str") ? line + QStringLiteral("\r\n") : line);
    FHost.Publish(FiToProgram, params);
    // Only a sent command is echoed and cleared; a logged line stays in the field and can still be
    // sent.
    if (AsKind == QLatin1String("Str")) {
        FTraffic->appendPlainText(QStringLiteral("-> ") + line);
        FLine->clear();
    }
}
