/*
 * Turns a proxy address, given by the caller or read from environment variables, into a
 * GSimpleProxyResolver. Both builders complete addresses through with_scheme and hand the caller a
 * new reference to release. The environment builder returns null when no proxy variable is set,
 * whatever no_proxy holds.
 */
#include "platform/http_proxy_linux.h"

#include "platform/glib_owners.h"

#include <vector>

namespace brambledock::platform {
namespace {

// The variable's value, trying the spellings in order; empty when none is set.
std::string environment(std::initializer_list<const char*> names) {
    // A variable set to an empty text counts as unset, so the next spelling is still tried.
    for (const char* name : names)
        if (const char* value = g_getenv(name); value && *value)
            return value;
    return {};
}

// "proxy:3128" means an HTTP proxy, as it does for command-line tools.
std::string with_scheme(const std::string& proxy) {
    return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

} // namespace

GProxyResolver* named_proxy_resolver(const std::string& proxy) {
    return g_simple_proxy_resolver_new(with_scheme(proxy).c_str(), nullptr);
}

GProxyResolver* environment_proxy_resolver() {
    const std::string http = environment({"http_proxy"});
    const std::string https = environment({"https_proxy", "HTTPS_PROXY"});
    const std::string all = environment({"all_proxy", "ALL_PROXY"});
    if (http.empty() && https.empty() && all.empty())
        return nullptr;
    const std::string no_proxy = environment({"no_proxy", "NO_PROXY"});
    // "*" exempts every host: the environment then asks for no proxy at all.
    if (no_proxy == "*")
        return g_simple_proxy_resolver_new("direct://", nullptr);
    // kept owns the trimmed copies while ignored holds the bare pointers GLib expects, so kept
    // must live until the resolver is built.
    std::vector<GCharPtr> kept;
    std::vector<gchar*> ignored;
    if (!no_proxy.empty()) {
        gchar** parts = g_strsplit(no_proxy.c_str(), ",", -1);
        for (gchar** part = parts; *part; ++part) {
            g_strstrip(*part);
            if (**part)
                ignored.push_back(kept.emplace_back(g_strdup(*part)).get());
        }
        g_strfreev(parts);
    }
    // GLib finds the end of the list by this null.
    ignored.push_back(nullptr);
    GProxyResolver* resolver =
        g_simple_proxy_resolver_new(all.empty() ? "direct://" : with_scheme(all).c_str(), ignored.data());
    auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver);
    if (!http.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "http", with_scheme(http).c_str());
    if (!https.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "https", with_scheme(https).c_str());
    return resolver;
}

} // namespace brambledock::platform
