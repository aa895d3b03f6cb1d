#pragma once
// SIGINT and SIGTERM during a rollout: the handler only writes the signal's number into a pipe, and the
// event loop reads it and calls back (nothing else is safe in a signal handler). While an instance lives it
// holds both signals; the handlers before it come back when it goes.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TCliRolloutStop : public QObject {
public:
    // AOnSignal gets the signal's number and how many stop signals came so far (1 for the first).
    explicit TCliRolloutStop(std::function<void(int, int)> AOnSignal);
    ~TCliRolloutStop() override;
    bool IsOk() const { return FbOk; }
    // The first signal received; 0 while none came.
    int iFirstSignal() const { return FiFirst; }

private:
    void Read();

    std::function<void(int, int)> FOnSignal;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FbOk = false;
    int FiFirst = 0;
    int FiCount = 0;
};
