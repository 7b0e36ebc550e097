// The delivery room's names as the updater's files use them: its transport, signed-file check,
// extraction and private folders, listed once so that the updater reads as one room.
#pragma once

#include "delivery/http_header.h"
#include "delivery/private_temp_dir.h"
#include "delivery/signed_file.h"
#include "delivery/transport_policy.h"
#include "delivery/url.h"
#include "delivery/zip_extract.h"

namespace brambledock::update {

using delivery::default_stall_limit;
using delivery::Flow;
using delivery::http_get;
using delivery::HttpHeader;
using delivery::HttpHeaders;
using delivery::HttpRequest;
using delivery::https_downgrade_text;
using delivery::invalid_header_name_text;
using delivery::invalid_header_value_text;
using delivery::reason_phrase;
using delivery::ResponseHead;
using delivery::ResponseReceiver;
using delivery::stall_text;
using delivery::stopped_text;
using delivery::TlsChecks;
using delivery::validate_headers;
using delivery::validate_proxy_url;
using delivery::with_default_accept;

using delivery::is_loopback_host;
using delivery::parse_absolute_url;
using delivery::ParsedUrl;

// A release's bytes as verified: the digest an installation proves its copy against.
using VerifiedRelease = delivery::VerifiedFile;
using delivery::decode_minisign_setting;
using delivery::digest_file;
using delivery::FilePieceSink;
using delivery::ReleaseSignature;
using delivery::verify_release_file;

using delivery::create_updater_directory;
using delivery::random_alphanumeric;
using delivery::updater_directory_name;

using delivery::extract_zip;
using delivery::extract_zip_with_digests;
using delivery::ExtractedFile;
using delivery::find_program;
using delivery::find_windows_installer;
using delivery::installer_not_in_archive_text;
using delivery::too_large_archive_text;
using delivery::too_many_entries_text;

} // namespace brambledock::update
