/*
 * Reports resident memory at a window's first paint, for a start-up benchmark, but only when an
 * environment variable asks for it. WatchFirstPaint attaches a filter that the window owns. The
 * filter reacts to the first paint event only. One queued call then prints the figure read from
 * /proc/self/status, flushes stdout and quits the application.
 */
#include "uFirstPaintProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class TFirstPaintFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // FbSeen makes every later paint pass through untouched. Returning the base result keeps
        // the paint itself going ahead.
        if (AEvent->type() == QEvent::Paint && !FbSeen) {
            FbSeen = true;
            // After this paint has finished: what the user sees is on screen.
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-paint %lld\n", static_cast<long long>(ResidentKiB()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    bool FbSeen = false;
};

} // namespace

void WatchFirstPaint(QWidget* AWindow)
{
    if (qEnvironmentVariableIsEmpty("ZYK_REPORT_FIRST_PAINT") || !AWindow)
        return;
    // Parented to the window, so the filter is deleted with it.
    AWindow->installEventFilter(new TFirstPaintFilter(AWindow));
}
