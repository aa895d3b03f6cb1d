// GoogleTest entry for tests that need a Qt event loop (timers, sockets, DelayMs).
#include "uTestMain.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RunAllTestsAndReport();
}
