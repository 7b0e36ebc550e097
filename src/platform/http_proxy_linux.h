// The proxy a request on Linux goes through, as a GLib resolver for libsoup.
#pragma once

#include <gio/gio.h>
#include <string>

namespace brambledock::platform {

// A resolver that sends every request through `proxy`.
GProxyResolver* named_proxy_resolver(const std::string& proxy);

// A resolver for the proxies the environment names, as command-line tools read them
// (http_proxy, https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY, no_proxy or NO_PROXY;
// never HTTP_PROXY, which a CGI server sets from a request header). Null when it names none:
// the desktop's settings then apply.
GProxyResolver* environment_proxy_resolver();

} // namespace brambledock::platform
