// The proxy a request on Linux goes through, as libsoup takes it.
#pragma once

#include "platform/os/glib_owners.h"

#include <gio/gio.h>
#include <optional>
#include <string>

namespace brambledock::platform {

struct ProxyChoice {
    enum class Kind {
        Direct,        // no proxy
        Resolver,      // the one in `resolver`
        SystemDefault, // GLib's default resolver (libproxy and the desktop modules)
    };
    Kind kind = Kind::Direct;
    GObjectPtr<GProxyResolver> resolver;
};

// In order: the caller's proxy; the environment's, as command-line tools read it
// (http_proxy, https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY, no_proxy or NO_PROXY; never
// HTTP_PROXY, which a CGI server sets from a request header); then the desktop's settings.
// A GNOME session's settings are read here for the usual modes (none, manual), so that a
// request with no proxy loads none of GLib's proxy modules; an automatic configuration and
// other desktops go to GLib's default resolver; without a desktop session, no proxy.
ProxyChoice choose_proxy(const std::optional<std::string>& named);

} // namespace brambledock::platform
