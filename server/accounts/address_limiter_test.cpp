#include "server/accounts/address_limiter.h"
#include "server/http/http_text.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(AddressLimiter, CountsEachAddressWithinItsWindow) {
    AddressLimiter limiter(2, 60);
    EXPECT_FALSE(limiter.take("127.0.0.2", 1000));
    EXPECT_FALSE(limiter.take("127.0.0.2", 1010));
    EXPECT_EQ(limiter.take("127.0.0.2", 1020), 40); // until the window that began at 1000 ends
    EXPECT_FALSE(limiter.take("127.0.1.7", 1020));  // another address has its own count
    EXPECT_EQ(limiter.take("127.0.0.2", 1059), 1);
    EXPECT_FALSE(limiter.take("127.0.0.2", 1060)); // a new window
    EXPECT_FALSE(limiter.take("127.0.0.2", 5000)); // old windows are forgotten
}

TEST(AddressLimiter, KeysAClientByItsAddressOrItsIpv6Network) {
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client_key(c.address), c.key) << c.address;
    }
}

} // namespace
} // namespace brambledock::store
