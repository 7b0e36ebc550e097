/*
 * Turns the updater's settings and the caller's options into an update to offer, nothing, or an
 * error text. Options and the running version are checked before any request goes out. The
 * endpoints are then asked in order until one settles the search, and the manifest found is
 * compared with the running version before a download entry is chosen from it. What a later
 * download needs is copied into the PendingUpdate, so it does not depend on the settings
 * afterwards.
 */
#include "update/check/check.h"

#include "update/check/endpoint.h"
#include "update/check/manifest.h"

namespace brambledock::update {
namespace {

// Keeps the body of a successful answer; any other status is not worth reading.
class ManifestReceiver final : public ResponseReceiver {
public:
    long status = 0;
    std::string body;
    bool too_large = false;

    Flow on_head(const ResponseHead& head) override {
        status = head.status;
        // A 204 counts as success but has no body to wait for. The status stays in the receiver,
        // where fetch_manifest reads it to tell a 204 from a 404.
        return is_success() && status != 204 ? Flow::Continue : Flow::Stop;
    }

    Flow on_body(std::span<const std::byte> piece) override {
        // The test comes before the append, so body never grows past the limit: exactly 16777216
        // bytes are accepted, and one more stops the transfer.
        if (body.size() + piece.size() > max_manifest_bytes) {
            too_large = true;
            return Flow::Stop;
        }
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return Flow::Continue;
    }

    bool is_success() const { return status >= 200 && status <= 299; }
};

// The JSON as received is kept beside the values read from it, because the update carries it on as
// raw_json.
struct FetchedManifest {
    StrictJson raw;
    UpdateManifest manifest;
};

enum class EndpointsSaid { NoUpdate };

// The endpoint loop: the first endpoint that yields a manifest wins; 204 ends the search with
// no update; a body that is not JSON (or too large) fails at once.
Result<std::variant<FetchedManifest, EndpointsSaid>> fetch_manifest(const UpdaterSettings& settings,
                                                                    const BuildInfo& build,
                                                                    const CheckOptions& options,
                                                                    const HttpHeaders& headers) {
    // These are the same for each endpoint. The version is encoded because it may hold a plus
    // sign: 0.1.1+7 goes into the address as 0.1.1%2B7.
    const EndpointVariables variables{
        .current_version = encode_version_for_url(build.version),
        .target = options.target.value_or(build.os),
        .arch = build.arch,
        .bundle_type = build.bundle_type(),
    };
    // Holds the latest failed request or unusable manifest. An unsuccessful status does not touch
    // it, so a refused connection followed by a 404 still reports the refused connection.
    std::optional<std::string> last_error;
    for (const auto& endpoint : settings.endpoints) {
        auto url = resolve_endpoint(endpoint, variables);
        // An address that cannot be resolved ends the whole search; the endpoints after it are not
        // tried.
        if (!url)
            return Error{url.error()};
        const HttpRequest request{
            .url = url.value(),
            .headers = headers,
            .user_agent = build.user_agent(),
            .timeout = options.timeout,
            .stall_limit = settings.stall_limit,
            .proxy = options.proxy,
            .tls = {settings.dangerous_accept_invalid_certs, settings.dangerous_accept_invalid_hostnames},
        };
        ManifestReceiver receiver;
        if (auto sent = http_get(request, receiver); !sent) {
            last_error = sent.error();
            continue;
        }
        // This has to come before parsing, or the cut-off body would be reported as broken JSON.
        if (receiver.too_large)
            return Error{"the release JSON from " + url.value() + " is larger than " +
                         std::to_string(max_manifest_bytes) + " bytes"};
        if (!receiver.is_success())
            continue;
        // is_success() lets 204 through, so it is singled out here, before the empty body reaches
        // the parser.
        if (receiver.status == 204)
            return std::variant<FetchedManifest, EndpointsSaid>{EndpointsSaid::NoUpdate};
        auto json = parse_manifest_json(receiver.body);
        if (!json)
            return Error{json.error()};
        auto manifest = read_manifest(json.value());
        if (!manifest) {
            last_error = manifest.error();
            continue;
        }
        // The JSON is moved out only now, after read_manifest has finished with it.
        return std::variant<FetchedManifest, EndpointsSaid>{
            FetchedManifest{std::move(json).value(), std::move(manifest).value()}};
    }
    if (last_error)
        return Error{*last_error};
    // Reached when no endpoint left an error behind, for example when all of them answered 404.
    return Error{std::string(no_manifest_text)};
}

} // namespace

Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings, const BuildInfo& build,
                                                      const std::vector<std::string>& program_args,
                                                      const CheckOptions& options) {
    if (settings.endpoints.empty())
        return Error{std::string(no_endpoints_text)};
    if (auto valid = validate_headers(options.headers); !valid)
        return Error{valid.error()};
    if (options.proxy) {
        if (auto valid = validate_proxy_url(*options.proxy); !valid)
            return Error{valid.error()};
    }
    // Parsed before the requests, so a build with an unusable version fails without touching the
    // network.
    auto running = release::SemVer::parse(build.version);
    if (!running)
        return Error{"the running version " + build.version +
                     " is not a semantic version: " + running.error()};

    // The default Accept header is added for these requests only; the update below keeps the
    // caller's headers as they were given.
    auto fetched =
        fetch_manifest(settings, build, options, with_default_accept(options.headers, "application/json"));
    if (!fetched)
        return Error{fetched.error()};
    if (std::holds_alternative<EndpointsSaid>(fetched.value()))
        return std::optional<PendingUpdate>{};
    auto& [raw, manifest] = std::get<FetchedManifest>(fetched.value());

    // Either side can allow a downgrade, but the caller cannot forbid one: true in the settings
    // wins over false in the options.
    const bool allow_downgrades = settings.allow_downgrades || options.allow_downgrades.value_or(false);
    // This comes before the platform is looked up, so an old release without an entry for this
    // build means no update rather than an error.
    if (!release::is_update(manifest.version, running.value(),
                            allow_downgrades ? release::AllowDowngrades::Yes : release::AllowDowngrades::No))
        return std::optional<PendingUpdate>{};

    auto entry = select_platform(manifest, options.target, build);
    if (!entry)
        return Error{entry.error()};
    // The download is held to the endpoints' rule: an https store cannot be talked into
    // handing the release over plain http.
    if (auto secure = check_transport(entry->url, settings); !secure)
        return Error{secure.error()};

    std::optional<std::string> date_text;
    if (manifest.pub_date) {
        auto formatted = release::format_rfc3339(*manifest.pub_date);
        if (!formatted)
            return Error{"Failed to format date"};
        date_text = formatted.value();
    }

    // The caller's timeout covers the manifest requests and is not passed on, while the headers,
    // the proxy and the stall limit are.
    return std::optional<PendingUpdate>{PendingUpdate{
        .current_version = build.version,
        .version = manifest.version.to_string(),
        .date = manifest.pub_date,
        .date_text = std::move(date_text),
        .notes = manifest.notes,
        .raw_json = std::move(raw.value),
        .download_url = entry->url,
        .signature = entry->signature,
        .headers = options.headers,
        .proxy = options.proxy,
        .timeout = std::nullopt,
        .stall_limit = settings.stall_limit,
        .zip_limits = settings.zip_limits,
        .tls = {settings.dangerous_accept_invalid_certs, settings.dangerous_accept_invalid_hostnames},
        .require_signed_version = settings.require_signed_version,
        .pubkey = settings.pubkey,
        .install_mode = settings.windows.install_mode,
        .installer_args = settings.windows.installer_args,
        .program_args = program_args,
        .product_name = build.product_name,
        .relaunch = true,
        .listed_file = std::nullopt,
        .critical = false,
        .rollout = std::nullopt,
    }};
}

} // namespace brambledock::update
