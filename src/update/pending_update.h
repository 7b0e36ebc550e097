// An update offered by a successful check, kept by the host (under a handle) until the page
// installs it or lets it go; and the short description the page receives.
#pragma once

#include "release/feed/feed.h"
#include "release/formats/rfc3339.h"
#include "update/delivery_names.h"
#include "update/settings.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brambledock::update {

struct PendingUpdate {
    std::string current_version;
    std::string version; // normalised: no leading "v"
    std::optional<release::DateTime> date;
    std::optional<std::string> date_text; // `date` written back in RFC 3339 form
    std::optional<std::string> notes;
    nlohmann::ordered_json raw_json; // the manifest as received
    std::string download_url;
    std::string signature;

    // What the download and the installation need, fixed at check time.
    HttpHeaders headers; // the check's, without the Accept header the check added
    std::optional<std::string> proxy;
    std::optional<std::chrono::milliseconds> timeout; // none unless a download request sets one
    std::chrono::milliseconds stall_limit = default_stall_limit;
    ZipLimits zip_limits;
    TlsChecks tls;
    bool require_signed_version = false;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    std::vector<std::string> program_args; // without the program path
    std::string product_name;
    bool relaunch = true;
    // The release file's digest and size as the signed feed lists them, when one is required:
    // the download is cut at that size and must match both.
    std::optional<release::FeedFile> listed_file;
    // As the signed feed lists the release: a critical one is offered to every installation at
    // once and cannot be skipped; a phased one waits for this installation's day.
    bool critical = false;
    std::optional<release::Rollout> rollout;
};

// The check command's answer: {"rid", "currentVersion", "version", "date", "body", "rawJson"},
// and "critical": true for a release the signed feed marks critical.
nlohmann::ordered_json update_metadata_json(const PendingUpdate& update, std::uint64_t rid);

} // namespace brambledock::update
