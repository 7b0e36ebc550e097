/*
 * Pins down the exact French texts of validate_game_record and the member order that with_game_id
 * produces. Each refusal case changes one member of a fresh valid record, so the expected error
 * can come from that member alone.
 */
#include "server/catalog/game_record.h"

#include <gtest/gtest.h>

namespace brambledock::store {
namespace {

Json valid_record() {
    return Json::parse(R"({"id":0,"title":"T","genre":"G","tags":["a"],"price":10,"discount":0.25,"rating":70,
        "size":1.5,"color":"from-indigo-900 via-purple-900 to-black","emoji":"🎮","description":"D"})");
}

TEST(GameRecord, RefusesMissingMembersAndWrongTypes) {
    EXPECT_TRUE(validate_game_record(valid_record()).ok());
    // The id is the one checked member that may be absent.
    auto without_id = valid_record();
    without_id.erase("id");
    EXPECT_TRUE(validate_game_record(without_id).ok());

    struct Case {
        const char* member;
        Json value; // null here means: remove the member
        const char* error;
    };
    const Case cases[] = {
        {"genre", nullptr, "Champ manquant : « genre »"},
        {"price", "12", "Champ « price » : nombre attendu"},
        {"rating", true, "Champ « rating » : nombre attendu"},
        {"title", 3, "Champ « title » : texte attendu"},
        {"tags", "a", "Champ « tags » : liste de textes attendue"},
        {"tags", Json::array({"a", 1}), "Champ « tags » : liste de textes attendue"},
        {"id", 1.5, "Champ « id » : entier attendu"},
        {"id", "3", "Champ « id » : entier attendu"},
        {"description", Json::object(), "Champ « description » : texte attendu"},
    };
    for (const auto& c : cases) {
        auto record = valid_record();
        // Since null stands for removal, this table cannot express a member that is present with
        // the value null.
        if (c.value.is_null()) {
            record.erase(c.member);
        } else {
            record[c.member] = c.value;
        }
        const auto result = validate_game_record(record);
        // An assertion that ends the test, because the next line reads an error that a passing
        // result would not have.
        ASSERT_FALSE(result.ok()) << c.member;
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(validate_game_record(Json::array()).error(), "Objet JSON attendu");
}

TEST(GameRecord, IdIsSetInPlaceOrPutFirst) {
    auto record = Json::parse(R"({"title":"T","id":0,"extra":[1]})");
    // Comparing the dumped text checks the order of the members as well as their values.
    EXPECT_EQ(with_game_id(record, 7).dump(), R"({"title":"T","id":7,"extra":[1]})");
    record.erase("id");
    EXPECT_EQ(with_game_id(record, 7).dump(), R"({"id":7,"title":"T","extra":[1]})");
}

} // namespace
} // namespace brambledock::store
