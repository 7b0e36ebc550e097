// The store interface, packed at build time from the interface's build output by
// tools/packer (see src/assets/CMakeLists.txt).
#pragma once

#include "assets/packed_file.h"

namespace brambledock::assets {

PackedTable interface_files();

} // namespace brambledock::assets
