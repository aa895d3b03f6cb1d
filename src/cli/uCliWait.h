#pragma once
// Waiting for an event: runs the event loop until Done() (called from a handler) or the time limit.
#include <QEventLoop>

class TCliWait {
public:
    void Done();
    bool bDone() const { return FbDone; }
    // True when Done() came (also before the call) within `AiMs`.
    bool Exec(int AiMs);
    // Context of the connections that feed this wait: they end with it.
    QObject* Context() { return &FLoop; }

private:
    QEventLoop FLoop;
    bool FbDone = false;
};
