#include "server/http/origin_policy.h"

#include <algorithm>

namespace brambledock::store {

std::string normalise_origin(std::string_view origin) {
    while (!origin.empty() && origin.back() == '/') {
        origin.remove_suffix(1);
    }
    return std::string(origin);
}

OriginPolicy::OriginPolicy(std::vector<std::string> allowed_origins) {
    for (const auto& origin : allowed_origins) {
        m_allowed.push_back(normalise_origin(origin));
    }
}

bool OriginPolicy::allows(std::string_view origin) const {
    return std::find(m_allowed.begin(), m_allowed.end(), origin) != m_allowed.end();
}

} // namespace brambledock::store
