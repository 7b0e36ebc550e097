/*
 * Runs data_folder() over a table of made-up environments, covering the order of the two variables
 * and the cases where neither will do.
 */
#include "app/data_folder.h"
#include "app/test_environment.h"

#include <gtest/gtest.h>
#include <map>

namespace brambledock::app {
namespace {

using testing::environment;

TEST(DataFolder, FollowsTheXdgRule) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* folder; // "" for an error
    };
    // XDG_DATA_HOME wins when both are absolute; a relative or empty one is skipped, not reported,
    // as long as HOME can serve.
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/tmp/x"}, {"HOME", "/home/ana"}}, "/tmp/x/com.example.id"},
        {{{"HOME", "/home/ana"}}, "/home/ana/.local/share/com.example.id"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ana"}}, "/home/ana/.local/share/com.example.id"},
        {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/ana"}}, "/home/ana/.local/share/com.example.id"},
        {{{"XDG_DATA_HOME", "relative/dir"}}, ""},
        {{{"HOME", ""}}, ""},
        {{}, ""},
    };
    for (const auto& [env, folder] : cases) {
        const auto result = data_folder(environment(env), "com.example.id");
        // An empty expected folder marks a row that must fail.
        if (*folder)
            EXPECT_EQ(result.ok() ? result->string() : result.error(), folder);
        else
            EXPECT_FALSE(result.ok()) << result->string();
    }
}

} // namespace
} // namespace brambledock::app
