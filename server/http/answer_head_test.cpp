/*
 * Checks write_answer_head against Beast itself: both are given the same fields and the two heads
 * must match byte for byte. beast_head builds the expected text from a real Beast message, so no
 * head is spelled out by hand. The first test runs 288 combinations (2 versions, 2 keep-alive
 * choices, 4 statuses, 3 field sets, 2 types, 3 lengths), and the second covers the inputs that
 * must be refused.
 */
#include "server/http/answer_head.h"

#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace brambledock::store {
namespace {

namespace http = boost::beast::http;

// The head Beast writes for these fields, set as the HTTP layer sets them.
std::string beast_head(unsigned version, int status, const std::vector<HeaderField>& headers,
                       const std::string& content_type, bool keep_alive, std::uint64_t length) {
    http::response<http::empty_body> message;
    message.version(version);
    message.result(static_cast<unsigned>(status));
    for (const auto& field : headers) {
        // insert keeps repeated names, such as the two Vary fields below, where set would leave
        // the last one.
        message.insert(field.name, field.value);
    }
    if (!content_type.empty()) {
        message.set(http::field::content_type, content_type);
    }
    // Connection comes after Content-Type and before Content-Length: the order of these calls is
    // the order of the fields in the expected bytes.
    message.keep_alive(keep_alive);
    message.content_length(length);
    std::ostringstream out;
    out << message.base();
    return out.str();
}

TEST(AnswerHead, SameBytesAsBeastForEveryVersionAndConnection) {
    const std::vector<std::vector<HeaderField>> field_sets = {
        {},
        {{"ETag", "\"abc\""},
         {"Cache-Control", "no-cache"},
         {"Vary", "Accept-Encoding, Origin"},
         {"X-Request-Id", "r-1"}},
        {{"Content-Encoding", "br"}, {"x-lower", ""}, {"Vary", "Origin"}, {"Vary", "Again"}},
    };
    // Shared by the whole run, so bytes left over from a longer head would show up as a mismatch.
    std::string head;
    for (const unsigned version : {10U, 11U}) {
        for (const bool keep_alive : {true, false}) {
            // 299 is no registered status, which brings in the reason text for an unknown code.
            for (const int status : {200, 404, 503, 299}) {
                for (const auto& fields : field_sets) {
                    for (const std::string type : {"", "application/json; charset=utf-8"}) {
                        for (const std::uint64_t length :
                             {std::uint64_t{0}, std::uint64_t{5035}, std::uint64_t{1} << 40}) {
                            ASSERT_TRUE(
                                write_answer_head(head, version, status, fields, type, keep_alive, length));
                            EXPECT_EQ(head, beast_head(version, status, fields, type, keep_alive, length))
                                << version << " " << keep_alive << " " << status << " " << fields.size();
                        }
                    }
                }
            }
        }
    }
}

TEST(AnswerHead, LeavesToBeastTheFieldsTheLayerDecidesAndOddStatuses) {
    std::string head;
    for (const auto* name : {"Connection", "content-length", "Content-Type", "TRANSFER-ENCODING"}) {
        // The refused field stands second, after one that is accepted, so looking at the first
        // field alone is not enough.
        EXPECT_FALSE(write_answer_head(head, 11, 200, {{"ETag", "\"x\""}, {name, "y"}}, "", true, 1)) << name;
    }
    EXPECT_FALSE(write_answer_head(head, 11, 99, {}, "", true, 1));
    EXPECT_FALSE(write_answer_head(head, 11, 1000, {}, "", true, 1));
}

} // namespace
} // namespace brambledock::store
