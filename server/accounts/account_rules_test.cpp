/*
 * Checks the account rules through their public functions, with tables of accepted and refused
 * input. The cases sit at the limits and use accented letters, which shows where bytes, characters
 * and ASCII-only rules differ.
 */
#include "server/accounts/account_rules.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

TEST(AccountRules, EmailFormMatchesTheBrowsersCheck) {
    const char* accepted[] = {"ada@example.com", "a.b+tag@sub.example.fr", "admin@localhost",
                              "x!#$%&'*/=?^_`{|}~-@a-b.c"};
    // With "@x.fr" this makes 255 bytes, one more than max_email_bytes, while every other part of
    // the address is valid.
    const std::string long_local(250, 'a');
    const std::string refused[] = {
        "",          "ada",        "@example.com",      "ada@",      "ada@@example.com",
        "ada @x.fr", "ada@x..fr",  "ada@-x.fr",         "ada@x-.fr", "ada@x.fr ",
        "adà@x.fr",  "ada@x_y.fr", long_local + "@x.fr"};
    for (const auto* email : accepted) {
        EXPECT_TRUE(is_well_formed_email(email)) << email;
    }
    for (const auto& email : refused) {
        EXPECT_FALSE(is_well_formed_email(email)) << email;
    }
}

TEST(AccountRules, RegistrationRefusalsNameTheFirstFault) {
    struct Case {
        const char* email;
        const char* username;
        const char* password;
        const char* error; // nullptr: accepted
    };
    // Each refused row breaks one rule, so its text shows which check answered. "  A  " has five
    // characters but one after trimming; seven "é" are 14 bytes yet still too short.
    const Case cases[] = {
        {"ada@example.com", "Ada", "12345678", nullptr},
        {"ada@example.com", "Éva", "éééééééé", nullptr}, // characters, not bytes
        {"ada", "Ada", "12345678", "Adresse email invalide"},
        {"ada@example.com", "Ad", "12345678", "Le pseudo doit contenir au moins 3 caractères"},
        {"ada@example.com", "  A  ", "12345678", "Le pseudo doit contenir au moins 3 caractères"},
        {"ada@example.com", "Ada", "1234567", "Le mot de passe doit contenir au moins 8 caractères"},
        {"ada@example.com", "Ada", "ééééééé", "Le mot de passe doit contenir au moins 8 caractères"},
    };
    for (const auto& c : cases) {
        const auto result = check_registration(c.email, c.username, c.password);
        if (c.error) {
            // ASSERT, not EXPECT: the test must stop here, because error() below is read only from
            // a failed result.
            ASSERT_FALSE(result.ok()) << c.email << " " << c.username << " " << c.password;
            EXPECT_EQ(result.error(), c.error);
        } else {
            EXPECT_TRUE(result.ok()) << c.email << " " << c.username << " " << c.password;
        }
    }
    // One character over the limit of 64.
    EXPECT_FALSE(check_registration("ada@example.com", std::string(65, 'a'), "12345678").ok());
}

TEST(AccountRules, EmailKeyIgnoresAsciiCaseOnly) {
    EXPECT_EQ(email_key("Ada@Example.COM"), "ada@example.com");
    // The "É" keeps its case because its bytes lie outside A to Z.
    EXPECT_EQ(email_key("ÉVA@X.fr"), "Éva@x.fr");
}

} // namespace
} // namespace brambledock::store
