#include "platform/os/shared_library.h"

#include <dlfcn.h>

namespace brambledock::platform {

Result<void*> open_shared_library(const std::string& file_name) {
    if (void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL))
        return library;
    const char* why = dlerror();
    return Error{"cannot load " + file_name + ": " + (why ? why : "unknown error")};
}

Result<void*> shared_library_symbol(void* library, const std::string& symbol) {
    dlerror();
    if (void* address = dlsym(library, symbol.c_str()))
        return address;
    const char* why = dlerror();
    return Error{"cannot find " + symbol + ": " + (why ? why : "no such symbol")};
}

} // namespace brambledock::platform
