/*
 * Checks both directions of the command layer's JSON: arguments read into option types, and update
 * metadata and download events written as answers. The download options are also applied to a
 * pending update, which shows what an absent member means as opposed to an empty one. Output is
 * compared as dumped text, so the order of members counts as well as their values.
 */
#include "update/command_args.h"
#include "update/download.h"

#include <gtest/gtest.h>

namespace brambledock::update {
namespace {

using Json = nlohmann::json;

TEST(CommandArgs, CheckOptions) {
    auto none = check_options_from_json(Json::object());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->headers.empty());
    EXPECT_FALSE(none->timeout || none->proxy || none->target || none->allow_downgrades);

    // "extra" is no known argument and must not make the call fail.
    auto all = check_options_from_json(Json::parse(R"({"headers": [["X-Channel", "beta"]], "timeout": 1500,
        "proxy": "http://proxy.example:3128", "target": "linux-x86_64", "allowDowngrades": true, "extra": 1})"));
    ASSERT_TRUE(all.ok()) << all.error().description;
    EXPECT_EQ(all->headers, (HttpHeaders{{"X-Channel", "beta"}}));
    EXPECT_EQ(all->timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(all->proxy, "http://proxy.example:3128");
    EXPECT_EQ(all->target, "linux-x86_64");
    EXPECT_EQ(all->allow_downgrades, true);

    // An explicit null must behave like a missing member, not like a value of the wrong type.
    auto nulls =
        check_options_from_json(Json::parse(R"({"headers": null, "timeout": null, "target": null})"));
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls->timeout || nulls->target);
}

TEST(CommandArgs, MistypedArgumentsNameTheArgument) {
    struct Case {
        const char* json;
        const char* argument;
    };
    // Each row is valid JSON that breaks one rule: a wrong type, a negative or fractional timeout,
    // headers given as an object, a pair with one element, or a pair whose value is a number. Only
    // the argument's name and the start of the description are compared for these.
    const Case cases[] = {
        {R"({"timeout": "soon"})", "timeout"},  {R"({"timeout": -1})", "timeout"},
        {R"({"timeout": 1.5})", "timeout"},     {R"({"headers": {"A": "b"}})", "headers"},
        {R"({"headers": [["A"]]})", "headers"}, {R"({"headers": [["A", 1]]})", "headers"},
        {R"({"proxy": 5})", "proxy"},           {R"({"allowDowngrades": "yes"})", "allowDowngrades"},
    };
    for (const auto& test : cases) {
        auto options = check_options_from_json(Json::parse(test.json));
        ASSERT_FALSE(options.ok()) << test.json;
        EXPECT_EQ(options.error().argument, test.argument);
        EXPECT_TRUE(options.error().description.starts_with("invalid type: ")) << options.error().description;
    }
    // Here the whole description is compared, which pins down how the value and the expected type
    // are put together.
    auto restart = download_options_from_json(Json::parse(R"({"restartAfterInstall": 1})"));
    ASSERT_FALSE(restart.ok());
    EXPECT_EQ(restart.error().argument, "restartAfterInstall");
    EXPECT_EQ(restart.error().description, "invalid type: integer `1`, expected a boolean");
}

TEST(CommandArgs, DownloadOptionsOverrideACopyOnly) {
    PendingUpdate update;
    update.headers = {{"X-A", "1"}};
    // The empty "headers" list is a value and must clear the update's header, and false must win
    // over the update's `relaunch`, which is true. "rid" is ignored by this reader.
    auto options = download_options_from_json(
        Json::parse(R"({"rid": 3, "headers": [], "timeout": 20, "restartAfterInstall": false})"));
    ASSERT_TRUE(options.ok());
    const auto copy = with_download_options(update, options.value());
    EXPECT_TRUE(copy.headers.empty());
    EXPECT_EQ(copy.timeout, std::chrono::milliseconds(20));
    EXPECT_FALSE(copy.relaunch);
    // The overrides went into the copy, so the pending update still has its header and its
    // `relaunch` and can be used again with other options.
    EXPECT_EQ(update.headers.size(), 1u);
    EXPECT_TRUE(update.relaunch);

    // With no arguments each option is unset, and the copy keeps what the update had.
    const auto untouched = with_download_options(update, download_options_from_json(Json::object()).value());
    EXPECT_EQ(untouched.headers, update.headers);
    EXPECT_FALSE(untouched.timeout);
    EXPECT_TRUE(untouched.relaunch);
}

TEST(CommandArgs, AnswersAndEvents) {
    PendingUpdate update;
    update.current_version = "0.1.1";
    update.version = "0.2.0";
    update.date_text = "2024-05-01T10:00:00Z";
    // An ordered_json keeps members in the order they were parsed, where a plain json object would
    // sort them; the exact comparison below relies on that. The raw version keeps its "v" while
    // the `version` field has none.
    update.raw_json = nlohmann::ordered_json::parse(R"({"version": "v0.2.0", "url": "https://s.example/b"})");
    // The second argument, 7, comes out as "rid". The body was not set, and is written as null
    // rather than left out.
    EXPECT_EQ(
        update_metadata_json(update, 7).dump(),
        R"({"rid":7,"currentVersion":"0.1.1","version":"0.2.0","date":"2024-05-01T10:00:00Z","body":null,)"
        R"("rawJson":{"version":"v0.2.0","url":"https://s.example/b"}})");

    using Kind = DownloadEvent::Kind;
    // Only the number that belongs to the kind is written: the chunk length 0 given here does not
    // appear.
    EXPECT_EQ(download_event_json({Kind::Started, 12, 0}).dump(),
              R"({"event":"Started","data":{"contentLength":12}})");
    // An unknown length is written as null, so "contentLength" is present in either case.
    EXPECT_EQ(download_event_json({Kind::Started, std::nullopt, 0}).dump(),
              R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(download_event_json({Kind::Progress, std::nullopt, 5}).dump(),
              R"({"event":"Progress","data":{"chunkLength":5}})");
    // The last event has no "data" member at all, not an empty one.
    EXPECT_EQ(download_event_json({Kind::Finished, std::nullopt, 0}).dump(), R"({"event":"Finished"})");
}

} // namespace
} // namespace brambledock::update
