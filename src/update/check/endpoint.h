// Update endpoint addresses: the variables an endpoint may contain and their values.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::update {

// Percent-encodes control bytes, DEL, "+" and every byte above 0x7F (upper-case hex), so a
// version such as 1.0.0+7 survives in a URL ("+" would read as a blank in a query).
std::string encode_version_for_url(std::string_view version);

struct EndpointVariables {
    std::string current_version; // already encoded
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, first in their
// percent-encoded form (URL parsers encode braces in paths), then as written.
std::string substitute_endpoint_variables(std::string_view url, const EndpointVariables& variables);

// The endpoint with its variables replaced, parsed again as an absolute URL.
Result<std::string> resolve_endpoint(std::string_view url, const EndpointVariables& variables);

} // namespace brambledock::update
