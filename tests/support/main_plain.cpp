// GoogleTest entry for tests without a Qt event loop.
#include "uTestMain.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RunAllTestsAndReport();
}
