#include "server/http/http_text.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(HttpText, CookieValuesFindEveryOccurrence) {
    using Values = std::vector<std::string_view>;
    EXPECT_EQ(cookie_values("a=1; bd_session=xyz; b=2", "bd_session"), Values{"xyz"});
    EXPECT_EQ(cookie_values("bd_session=old;bd_session=\"new\"", "bd_session"), (Values{"old", "new"}));
    EXPECT_EQ(cookie_values("xbd_session=1; bd_sessionx=2; bd_session", "bd_session"), Values{});
    EXPECT_EQ(cookie_values("", "bd_session"), Values{});
}

TEST(HttpText, SessionCookieIsHttpOnlySameSiteNoneAndSecureOnTls) {
    EXPECT_EQ(session_cookie("tok", 60, Transport::Plain),
              "bd_session=tok; Path=/; Max-Age=60; HttpOnly; SameSite=None");
    EXPECT_EQ(session_cookie("tok", 60, Transport::Tls),
              "bd_session=tok; Path=/; Max-Age=60; HttpOnly; SameSite=None; Secure");
    EXPECT_EQ(cleared_session_cookie(Transport::Plain),
              "bd_session=; Path=/; Max-Age=0; HttpOnly; SameSite=None");
}

TEST(HttpText, QueryParameterIsDecoded) {
    EXPECT_EQ(query_parameter("/api/auth.php?action=login", "action"), "login");
    EXPECT_EQ(query_parameter("/p?x=1&action=l%6Fgin&action=me", "action"), "login");
    EXPECT_EQ(query_parameter("/p?action", "action"), "");
    EXPECT_EQ(query_parameter("/p?actions=me", "action"), std::nullopt);
    EXPECT_EQ(query_parameter("/p", "action"), std::nullopt);
}

TEST(HttpText, IdsArePositiveDecimalNumbers) {
    EXPECT_EQ(parse_id("12"), 12);
    for (const auto* text : {"", "0", "-3", "012", "1a", "+4", " 5", "99999999999999999999", "%31"}) {
        EXPECT_EQ(parse_id(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace brambledock::store
