#include "platform/os/render_node.h"

#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <stdlib.h>

namespace brambledock::platform {
namespace {

TEST(RenderNode, FoundOnlyAmongTheDevicesOfAFolderThatExists) {
    char name[] = "/tmp/brambledock-dri-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path root = name;

    struct Case {
        const char* what;
        std::initializer_list<const char*> devices;
        bool found;
    };
    const Case cases[] = {
        {"a display card and its render node", {"card0", "renderD128"}, true},
        {"a second card's render node alone", {"renderD129"}, true},
        {"a display card without a render node (no GPU drawing)", {"card0"}, false},
        {"an empty folder", {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto folder = root / std::to_string(n++);
        std::filesystem::create_directory(folder);
        for (const char* device : c.devices)
            std::ofstream(folder / device).put('\0');
        EXPECT_EQ(has_render_node(folder), c.found) << c.what;
    }
    EXPECT_FALSE(has_render_node(root / "missing")) << "no /dev/dri at all (a virtual display)";
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace brambledock::platform
