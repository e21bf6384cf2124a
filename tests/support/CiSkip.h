#pragma once
// Skips a test whose outside requirement (a program, a server) is missing,
// except in the CI run, where that requirement is installed on purpose:
// there (IVOREL_CI set) the same condition fails the test, so a missing
// requirement cannot pass unnoticed.
#include <gtest/gtest.h>

#include <cstdlib>

#define IVOREL_SKIP_UNLESS_CI(reason)                                             \
    do {                                                                          \
        if (const char* ci = std::getenv("IVOREL_CI"); ci && *ci && *ci != '0') { \
            FAIL() << reason << " (required in the CI run)";                      \
        }                                                                         \
        GTEST_SKIP() << reason;                                                   \
    } while (0)
