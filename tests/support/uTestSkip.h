#pragma once
// Skipping a test that cannot run on this machine (no root for namespaces, no socat, no validator), or failing
// it where the run must not skip anything: ZYK_REQUIRE_LABS=1, which CI sets.
#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <string>

inline bool LabsRequired()
{
    return qgetenv("ZYK_REQUIRE_LABS") == QByteArrayLiteral("1");
}

// Ends the calling test (a function returning void) as skipped, saying why; a failure under ZYK_REQUIRE_LABS=1.
// One return statement, as GoogleTest's GTEST_SKIP() and GTEST_FAIL() are, so it is safe in an if without braces.
#define ZYK_SKIP(AsWhy)                                                                                         \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, "",                                                            \
                             LabsRequired() ? ::testing::TestPartResult::kFatalFailure                          \
                                            : ::testing::TestPartResult::kSkip)                                 \
           << std::string(AsWhy) << (LabsRequired() ? " (ZYK_REQUIRE_LABS=1: this run may not skip it)" : "")
