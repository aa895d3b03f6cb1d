/*
 * Routes SIGINT and SIGTERM into the Qt event loop. The handler writes the signal number as one
 * byte into a process-wide non-blocking pipe, and a QSocketNotifier on the read end calls Read,
 * which drains the pipe and invokes the callback. While the pipe is open, a further instance sets
 * nothing up and reports IsOk false.
 */
#include "uCliRolloutStop.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int giPipe[2] = {-1, -1};
struct sigaction gOldInt, gOldTerm;

void OnStopSignal(int AiSignal)
{
    // write may change errno, so it is restored to leave the interrupted code's errno as it was.
    const int saved = errno;
    const char signo = char(AiSignal);
    [[maybe_unused]] const ssize_t n = write(giPipe[1], &signo, 1);
    errno = saved;
}
} // namespace

TCliRolloutStop::TCliRolloutStop(std::function<void(int, int)> AOnSignal) : FOnSignal(std::move(AOnSignal))
{
    if (giPipe[0] >= 0 || pipe2(giPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(giPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    FbOk = sigaction(SIGINT, &action, &gOldInt) == 0 && sigaction(SIGTERM, &action, &gOldTerm) == 0;
}

TCliRolloutStop::~TCliRolloutStop()
{
    if (giPipe[0] < 0 || !FNotifier)
        return;
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
    FNotifier.reset();
    close(giPipe[0]);
    close(giPipe[1]);
    giPipe[0] = giPipe[1] = -1;
}

void TCliRolloutStop::Read()
{
    char signo = 0;
    while (read(giPipe[0], &signo, 1) == 1) {
        if (!FiFirst)
            FiFirst = signo;
        FOnSignal(signo, ++FiCount);
    }
}
