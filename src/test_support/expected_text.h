// The texts tests expect: the whole text, or only its beginning when the expected text ends
// with "…" (for texts that carry details from a library or from the system).
#pragma once

#include <gtest/gtest.h>
#include <string_view>

namespace brambledock::test_support {

inline ::testing::AssertionResult matches_expected_text(std::string_view actual, std::string_view expected) {
    constexpr std::string_view ellipsis = "…";
    const bool prefix = expected.ends_with(ellipsis);
    if (prefix)
        expected.remove_suffix(ellipsis.size());
    if (prefix ? actual.starts_with(expected) : actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << actual << "\" does not "
                                         << (prefix ? "start with" : "equal") << " \"" << expected << "\"";
}

} // namespace brambledock::test_support
