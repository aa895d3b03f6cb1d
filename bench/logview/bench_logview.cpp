// Log view throughput: entries written through the log controller into the Qt log view, against a bare
// QPlainTextEdit fed the same lines, in one run; and the cost per entry as the view fills up.
#include "uLogLineWidget.h"
#include "uRichEditCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cstdio>

namespace {

constexpr int ciBurst = 2000;  // entries written between two event-loop turns

QString Frame(int i) { return QStringLiteral("41 54 2B 56 45 52 0D 0A #%1").arg(i); }

// Nanoseconds to write `entries` traffic entries through the controller, bursts separated by event-loop turns.
qint64 WriteEntriesNs(TRichEditCtrl& log, int entries)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < entries; ++i) {
        log.AddRxOk(Frame(i), haHex);
        if (i % ciBurst == ciBurst - 1)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return clock.nsecsElapsed();
}

// Entries per second through TRichEditCtrl into the log view.
double OursRate(int entries)
{
    TLogLineWidget view;
    view.show();
    TRichEditCtrl log(&view, QString());
    log.setHeadFilter(gNetHeadFilter);
    log.setMsgFontSize(12);
    return entries / (WriteEntriesNs(log, entries) / 1e9);
}

// Entries per second for a QPlainTextEdit given the same two lines per entry, one append each.
double BaselineRate(int entries)
{
    QPlainTextEdit edit;
    edit.show();
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < entries; ++i) {
        edit.appendPlainText(QStringLiteral(">[Rx <-][12:00:00:000][Hex]"));
        edit.appendPlainText(Frame(i));
        if (i % ciBurst == ciBurst - 1)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return entries / (clock.nsecsElapsed() / 1e9);
}

// Microseconds per entry for `entries` entries written into a view that already holds `lines` lines.
double MicrosPerEntryAfter(int lines, int entries)
{
    TLogLineWidget view;
    view.show();
    TRichEditCtrl log(&view, QString());
    log.setHeadFilter(gNetHeadFilter);
    for (int i = 0; i < lines; ++i) {
        view.AppendLine(Frame(i));
        if (i % 20000 == 19999)
            view.Flush();
    }
    view.Flush();
    QCoreApplication::processEvents();
    return WriteEntriesNs(log, entries) / 1e3 / entries;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 20000;

    const double ours = OursRate(entries);
    const double baseline = BaselineRate(entries);
    std::printf("log view, %d entries (2 lines each)\n", entries);
    std::printf("  TRichEditCtrl -> Qt log view : %10.0f entries/s\n", ours);
    std::printf("  bare QPlainTextEdit baseline : %10.0f entries/s\n", baseline);
    std::printf("  ratio ours/baseline          : %10.2f\n", ours / baseline);

    std::printf("cost per entry as the view fills (5000 entries each)\n");
    double first = 0;
    for (int lines : {10, 10000, 200000}) {
        const double us = MicrosPerEntryAfter(lines, 5000);
        if (first == 0)
            first = us;
        std::printf("  after %6d lines : %8.2f us/entry  (x%.2f of the first)\n", lines, us, us / first);
    }
    return 0;
}
