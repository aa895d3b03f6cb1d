/*
 * Runs a test body in a forked child, giving up root first when the tests run as root, and turns
 * the child's outcome into at most one failure in the parent. The child counts the current test's
 * failed parts before and after the body and reports through its exit status, which the parent
 * waits for and decodes.
 */
#include "uUnprivileged.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t ciNobody = 65534;
// The child's statuses besides 0 (every assertion held).
constexpr int ciChildFailed = 1;
constexpr int ciCannotDrop = 2;

// Counts failed parts of the running test; the child compares the counts before and after AFn, so
// failures recorded before the fork are not blamed on it.
int FailedParts()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int k = 0; k < result->total_part_count(); ++k)
        failed += result->GetTestPartResult(k).failed() ? 1 : 0;
    return failed;
}

} // namespace

void RunUnprivileged(const std::function<void()>& AFn)
{
    // Flushed before forking so buffered output is not written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        // Groups and gid are dropped before the uid, because a process without root can no longer
        // change them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(ciNobody) != 0 || ::setuid(ciNobody) != 0)) {
            std::fprintf(stderr, "the child could not give up root for uid %u\n", unsigned(ciNobody));
            std::_Exit(ciCannotDrop);
        }
        const int before = FailedParts();
        AFn();
        const bool failed = FailedParts() > before;
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: the parent's objects (and the sanitizers' exit checks) belong to the parent.
        std::_Exit(failed ? ciChildFailed : 0);
    }
    int status = 0;
    pid_t waited = 0;
    // Retries when a signal interrupts the wait.
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    ASSERT_EQ(waited, child) << "waiting for the unprivileged child failed";
    // The signal case is checked first because the exit status means nothing for a child killed by
    // a signal.
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the unprivileged child died of signal " << WTERMSIG(status);
    else if (WEXITSTATUS(status) == ciChildFailed)
        ADD_FAILURE() << "checks failed in the unprivileged child (printed above)";
    else if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the unprivileged child ended with status " << WEXITSTATUS(status);
}
