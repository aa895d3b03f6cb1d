// The start-up benchmark's peer: an empty main window, started and watched the same way as zykcfg.
#include "uFirstPaintProbe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1121, 732);
    WatchFirstPaint(&window);
    window.showMaximized();
    return QApplication::exec();
}
