// Whether this machine has a graphics processor the web view can draw with.
#pragma once

#include <filesystem>

namespace brambledock::platform {

// True when `dri_folder` holds a DRM render node (renderD128, ...), the device through which
// a process draws on a graphics processor. Without one, OpenGL is Mesa's software rasteriser:
// compositing the page through it draws on the processor anyway, through a JIT compiler and
// extra buffers, so the web view is better off drawing without compositing.
bool has_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

} // namespace brambledock::platform
