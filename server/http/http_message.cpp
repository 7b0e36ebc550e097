/*
 * Header lookup for requests and answers, and the ownership of a body file's descriptor. Lookups
 * go through the fields in the order they are stored. A FileContent closes its descriptor unless
 * it was moved from or released, with -1 marking that there is nothing to close.
 */
#include "server/http/http_message.h"

#include "common/case_insensitive.h"

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace brambledock::store {

bool Request::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HeaderField& field) { return equals_ignoring_case(field.name, name); });
}

// An absent header and one with an empty value both give an empty string; has_header tells them
// apart.
std::string Request::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (equals_ignoring_case(field.name, name)) {
            return field.value;
        }
    }
    return {};
}

// The views point into `headers`, so they hold only while the request lives and its fields stay
// unchanged.
std::vector<std::string_view> Request::header_values(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& field : headers) {
        if (equals_ignoring_case(field.name, name)) {
            values.emplace_back(field.value);
        }
    }
    return values;
}

FileContent::FileContent(FileContent&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_size(other.m_size), m_offset(other.m_offset) {
}

FileContent& FileContent::operator=(FileContent&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
        m_offset = other.m_offset;
    }
    return *this;
}

FileContent::~FileContent() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

// From here on the caller has to close the descriptor; a second call returns -1.
int FileContent::release() {
    return std::exchange(m_descriptor, -1);
}

void Response::set_header(std::string_view name, std::string value) {
    // Drops repeated fields of that name too, and the new one goes to the end. `name` is read
    // again after the erase, so it must not point into `headers`.
    std::erase_if(headers, [&](const HeaderField& field) { return equals_ignoring_case(field.name, name); });
    headers.push_back({std::string(name), std::move(value)});
}

std::string Response::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (equals_ignoring_case(field.name, name)) {
            return field.value;
        }
    }
    return {};
}

std::uint64_t Response::content_size() const {
    if (!file.empty()) {
        return file.front().size();
    }
    // The pointer decides, not the length: a shared body that is set but empty gives 0 even when
    // `body` has bytes.
    return shared_body ? shared_body->size() : body.size();
}

// Leaves `file` and `shared_body` as they are, and content_size prefers either of them to this
// body.
void Response::set_content(std::string content, std::string type) {
    body = std::move(content);
    content_type = std::move(type);
}

} // namespace brambledock::store
