// Which hosts never leave this machine: read from the host text alone, the same on every
// platform whatever parses the rest of the URL.
#include "delivery/url.h"

namespace brambledock::delivery {

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1")
        return true;
    if (!host.starts_with("127."))
        return false;
    // A dotted IPv4 address, not a name that merely starts with "127.".
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace brambledock::delivery
