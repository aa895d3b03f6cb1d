#include "uAppRun.h"
#include "uFirstPaintProbe.h"
#include "uMain.h"
#include "uPublic.h"
#include "uResText.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop as closing the window does, so the settings are still saved.
void QuitOnTerminateSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(gSignalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZykCfg"));
    // The installed desktop entry and icon: the desktop matches the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zykcfg.ZykCfg"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zykcfg")));
    QuitOnTerminateSignals(app);

    TAppRun run(GetAppDir(), GetCfgDir());
    run.Start();
    WatchFirstPaint(run.MainForm());
    run.MainForm()->showMaximized();
    const int rc = QApplication::exec();

    QString error;
    if (!run.Shutdown(&error)) {
        QTextStream(stderr) << LoadResText(resCfgNotWritten).arg(GetCfgFileName(), error) << "\n";
        return rc == 0 ? 1 : rc;
    }
    return rc;
}
