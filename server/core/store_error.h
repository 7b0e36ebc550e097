// The server's one error type. A refusal carries the HTTP status and the French text the
// client reads (plus any further JSON members); an internal failure carries a detail for the
// operator, and clients only ever see internal_error_text for it. Everything below the HTTP
// edge throws it; the edge (StoreServer::answer) turns it into the JSON answer, once.
#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brambledock::store {

inline constexpr std::string_view internal_error_text = "Erreur interne du serveur";

class StoreError : public std::exception {
public:
    // A refusal: 4xx status and the French text shown to the user.
    StoreError(int status, std::string text);
    // A 500 whose `detail` (English, for the operator's log) never reaches the client.
    static StoreError internal(std::string detail);
    // The refusal the HTTP layer itself answers with a bare status (404, 411, 413, 431...).
    static StoreError for_status(int status);
    // A 503: no time or room for the request now (the database too slow or out of reach, too
    // many requests waiting); the answer says to try again after `retry_after` seconds.
    static StoreError unavailable(std::string detail, int retry_after);

    // Adds a member beside "error" in the answer ("retry_in", "unknown").
    StoreError&& with(const std::string& member, nlohmann::ordered_json value) &&;

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] bool is_internal() const { return m_status >= 500; }
    // Seconds for the Retry-After header; 0: none.
    [[nodiscard]] int retry_after() const { return m_retry_after; }
    // The answer's JSON body: {"error": text, ...members}.
    [[nodiscard]] const nlohmann::ordered_json& body() const { return m_body; }
    // The client's text for a refusal, the operator's detail for an internal failure.
    [[nodiscard]] const char* what() const noexcept override;

private:
    int m_status;
    std::string m_message;
    nlohmann::ordered_json m_body;
    int m_retry_after = 0;
};

} // namespace brambledock::store
