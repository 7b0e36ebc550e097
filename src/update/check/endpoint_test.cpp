/*
 * Checks the way an endpoint template becomes a request address: the version is percent-encoded
 * first, the variables are then replaced, and the outcome is parsed as an absolute URL.
 */
#include "update/check/endpoint.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

TEST(Endpoint, EncodesTheVersionForUrls) {
    EXPECT_EQ(encode_version_for_url("0.1.1"), "0.1.1");
    EXPECT_EQ(encode_version_for_url("0.1.1+7"), "0.1.1%2B7");
    EXPECT_EQ(encode_version_for_url("1.0.0-rc.1+a.b"), "1.0.0-rc.1%2Ba.b");
    // The length 9 is given explicitly. The two UTF-8 bytes of "é" become two escapes, while the
    // blank, "/" and "?" pass through, so this encoding does not make arbitrary text fit for a
    // URL.
    EXPECT_EQ(encode_version_for_url(std::string("a\x01\x1f\x7f\xc3\xa9 /?", 9)), "a%01%1F%7F%C3%A9 /?");
}

TEST(Endpoint, ReplacesVariablesInBothForms) {
    // The version arrives encoded and must come out as 0.1.1%2B7; encoding it again during
    // substitution would give %252B.
    const EndpointVariables variables{"0.1.1%2B7", "linux", "x86_64", "unknown"};
    EXPECT_EQ(substitute_endpoint_variables("https://s.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
                                            "{{current_version}}?k={{bundle_type}}&t={{target}}",
                                            variables),
              "https://s.example/linux/x86_64/0.1.1%2B7?k=unknown&t=linux");
    EXPECT_EQ(substitute_endpoint_variables("https://s.example/api/updates.php", variables),
              "https://s.example/api/updates.php");

    auto resolved =
        resolve_endpoint("https://s.example/u/{{target}}-{{arch}}/{{current_version}}", variables);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(resolved.value(), "https://s.example/u/linux-x86_64/0.1.1%2B7");
    // A caller's target can break the address; the check then fails with the URL error.
    EXPECT_FALSE(resolve_endpoint("{{target}}://s.example/", {"1", "no scheme", "x", "y"}).ok());
}

} // namespace
} // namespace brambledock::update
