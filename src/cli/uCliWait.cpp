/*
 * Done() sets the flag and quits the loop; Exec() returns at once if already done, else waits at
 * most AiMs.
 */
#include "uCliWait.h"

#include <QTimer>

void TCliWait::Done()
{
    FbDone = true;
    FLoop.quit();
}

bool TCliWait::Exec(int AiMs)
{
    if (FbDone)
        return true;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &FLoop, &QEventLoop::quit);
    limit.start(AiMs);
    FLoop.exec();
    return FbDone;
}
