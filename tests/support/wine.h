#pragma once

#include <gtest/gtest.h>

namespace selvaro::test {

// Whether the test program runs under Wine (its ntdll names Wine's version); false elsewhere.
bool underWine();

} // namespace selvaro::test

// Skips the rest of the test under Wine, printing the Wine feature the test needs.
#define SELVARO_SKIP_UNDER_WINE(missing)                                                     \
    do {                                                                                   \
        if (::selvaro::test::underWine())                                                  \
            GTEST_SKIP() << "skipped under Wine: " << (missing);                           \
    } while (false)
