/*
 * Builds the server's errors so that two texts stay apart: m_message, which what() returns, and
 * the JSON body for the client. Below 500 both hold the same text; from 500 up the body gets a
 * fixed French sentence and the given detail stays in m_message.
 */
#include "server/core/store_error.h"

namespace brambledock::store {

namespace {

constexpr std::string_view unavailable_text =
    "Service momentanément indisponible — réessayez dans un instant";

std::string status_text(int status) {
    switch (status) {
    case 400:
        return "Requête invalide";
    case 404:
        return "Ressource introuvable";
    case 405:
        return "Méthode non autorisée";
    case 411:
        return "Longueur du corps requise";
    case 413:
        return "Requête trop volumineuse";
    case 414:
        return "Adresse trop longue";
    case 431:
        return "En-têtes de requête trop volumineux";
    case 503:
        return std::string(unavailable_text);
    default:
        // A status without its own text falls back by class: 502 gives internal_error_text, 409
        // gives "Requête refusée".
        return status >= 500 ? std::string(internal_error_text) : "Requête refusée";
    }
}

} // namespace

StoreError::StoreError(int status, std::string text) : m_status(status), m_message(std::move(text)) {
    m_body = nlohmann::ordered_json::object();
    m_body["error"] = status >= 500 ? std::string(internal_error_text) : m_message;
}

StoreError StoreError::internal(std::string detail) {
    return StoreError(500, std::move(detail));
}

StoreError StoreError::for_status(int status) {
    return StoreError(status, status_text(status));
}

StoreError StoreError::unavailable(std::string detail, int retry_after) {
    StoreError error(503, std::move(detail));
    // The constructor has put internal_error_text here because 503 >= 500, so it is replaced.
    error.m_body["error"] = std::string(unavailable_text);
    error.m_body["retry_in"] = retry_after;
    error.m_retry_after = retry_after;
    return error;
}

// Returns a reference to the same temporary, so use the result, for instance throw it, within the
// same expression. A member already present is overwritten, "error" included.
StoreError&& StoreError::with(const std::string& member, nlohmann::ordered_json value) && {
    m_body[member] = std::move(value);
    return std::move(*this);
}

const char* StoreError::what() const noexcept {
    return m_message.c_str();
}

} // namespace brambledock::store
