#include "platform/http/http_proxy_linux.h"

#include <vector>

namespace brambledock::platform {
namespace {

using Kind = ProxyChoice::Kind;

// The variable's value, trying the spellings in order; empty when none is set.
std::string environment(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = g_getenv(name); value && *value)
            return value;
    return {};
}

// "proxy:3128" means an HTTP proxy, as it does for command-line tools.
std::string with_scheme(const std::string& proxy) {
    return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

ProxyChoice resolver(GProxyResolver* made) {
    return {Kind::Resolver, GObjectPtr<GProxyResolver>(made)};
}

// Null-terminated, as GSimpleProxyResolver takes its exempt hosts.
class HostList {
public:
    void add(std::string host) {
        if (!host.empty())
            m_hosts.push_back(std::move(host));
    }
    gchar** get() {
        m_pointers.clear();
        for (auto& host : m_hosts)
            m_pointers.push_back(host.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<std::string> m_hosts;
    std::vector<gchar*> m_pointers;
};

std::optional<ProxyChoice> from_environment() {
    const std::string http = environment({"http_proxy"});
    const std::string https = environment({"https_proxy", "HTTPS_PROXY"});
    const std::string all = environment({"all_proxy", "ALL_PROXY"});
    if (http.empty() && https.empty() && all.empty())
        return std::nullopt;
    const std::string no_proxy = environment({"no_proxy", "NO_PROXY"});
    if (no_proxy == "*") // every host exempt
        return ProxyChoice{};
    HostList exempt;
    for (std::size_t start = 0; start <= no_proxy.size();) {
        auto end = no_proxy.find(',', start);
        if (end == std::string::npos)
            end = no_proxy.size();
        std::string host = no_proxy.substr(start, end - start);
        host.erase(0, host.find_first_not_of(" \t"));
        host.erase(host.find_last_not_of(" \t") + 1);
        exempt.add(host);
        start = end + 1;
    }
    auto choice = resolver(
        g_simple_proxy_resolver_new(all.empty() ? "direct://" : with_scheme(all).c_str(), exempt.get()));
    auto* simple = G_SIMPLE_PROXY_RESOLVER(choice.resolver.get());
    if (!http.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "http", with_scheme(http).c_str());
    if (!https.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "https", with_scheme(https).c_str());
    return choice;
}

bool in_desktop(const char* wanted) {
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    if (!desktops)
        return false;
    bool found = false;
    gchar** names = g_strsplit(desktops, ":", -1);
    for (gchar** name = names; *name && !found; ++name)
        found = g_ascii_strcasecmp(*name, wanted) == 0;
    g_strfreev(names);
    return found;
}

std::string text_setting(GSettings* settings, const char* key) {
    GCharPtr value(g_settings_get_string(settings, key));
    return value ? value.get() : "";
}

// "http://user:password@host:port" from one of the proxy schema's children, empty when unset.
std::string manual_proxy(GSettings* proxy, const char* child, const char* scheme) {
    GObjectPtr<GSettings> settings(g_settings_get_child(proxy, child));
    const std::string host = text_setting(settings.get(), "host");
    const int port = g_settings_get_int(settings.get(), "port");
    if (host.empty() || port <= 0)
        return {};
    std::string credentials;
    if (std::string_view(child) == "http" && g_settings_get_boolean(settings.get(), "use-authentication")) {
        GCharPtr user(
            g_uri_escape_string(text_setting(settings.get(), "authentication-user").c_str(), nullptr, FALSE));
        GCharPtr password(g_uri_escape_string(text_setting(settings.get(), "authentication-password").c_str(),
                                              nullptr, FALSE));
        credentials = std::string(user.get()) + ":" + password.get() + "@";
    }
    const bool literal_v6 = host.find(':') != std::string::npos;
    return std::string(scheme) + "://" + credentials + (literal_v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

ProxyChoice from_gnome_settings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (!schema)
        return {Kind::SystemDefault, {}};
    g_settings_schema_unref(schema);
    GObjectPtr<GSettings> proxy(g_settings_new("org.gnome.system.proxy"));
    const std::string mode = text_setting(proxy.get(), "mode");
    if (mode == "none")
        return {};
    if (mode != "manual")
        return {Kind::SystemDefault, {}}; // a PAC file or discovery: GLib's resolver runs it
    HostList exempt;
    gchar** ignored = g_settings_get_strv(proxy.get(), "ignore-hosts");
    for (gchar** host = ignored; *host; ++host)
        exempt.add(*host);
    g_strfreev(ignored);
    const std::string socks = manual_proxy(proxy.get(), "socks", "socks");
    auto choice =
        resolver(g_simple_proxy_resolver_new(socks.empty() ? "direct://" : socks.c_str(), exempt.get()));
    auto* simple = G_SIMPLE_PROXY_RESOLVER(choice.resolver.get());
    const std::string http = manual_proxy(proxy.get(), "http", "http");
    const std::string https = manual_proxy(proxy.get(), "https", "http");
    if (!http.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "http", http.c_str());
    if (!https.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "https", https.c_str());
    return choice;
}

} // namespace

ProxyChoice choose_proxy(const std::optional<std::string>& named) {
    if (named)
        return resolver(g_simple_proxy_resolver_new(with_scheme(*named).c_str(), nullptr));
    if (auto chosen = from_environment())
        return std::move(*chosen);
    if (in_desktop("GNOME"))
        return from_gnome_settings();
    if (g_getenv("XDG_CURRENT_DESKTOP"))
        return {Kind::SystemDefault, {}};
    return {};
}

} // namespace brambledock::platform
