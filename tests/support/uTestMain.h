#pragma once
// The end of every test program's main: GoogleTest's status after a failure; after skips without a failure,
// ZYK_SKIPPED_EXIT, the status ctest shows as "skipped" (SKIP_RETURN_CODE); under ZYK_REQUIRE_LABS=1 a skip
// fails the program (the skipping test already failed where it could, this catches any other skip).
#include "uTestSkip.h"

#include <cstdio>

inline int RunAllTestsAndReport()
{
    const int status = RUN_ALL_TESTS();
    const int skipped = testing::UnitTest::GetInstance()->skipped_test_count();
    if (status != 0 || skipped == 0)
        return status;
    if (LabsRequired()) {
        std::fprintf(stderr, "%d test(s) skipped, but ZYK_REQUIRE_LABS=1 requires every test to run\n", skipped);
        return 1;
    }
    return ZYK_SKIPPED_EXIT;
}
