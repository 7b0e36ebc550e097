/*
 * Turns the library's outcomes and failures into what the page may show. Both entry points first
 * write the technical detail to the log, then look the package fault up by name in one table and
 * put its French text behind a common opening. Where the table has no text for a fault, the
 * message that came with the failure is kept.
 */
#include "commands/games/game_answer.h"

#include <array>
#include <utility>

namespace brambledock::commands {

namespace {

constexpr std::string_view refused = "Le paquet ne peut pas être installé : ";

// "link_out" gives "Le paquet ne peut pas être installé : il contient un lien qui sort du dossier
// du jeu". A name without a text gives `fallback` unchanged.
std::string worded(std::string_view fault, std::string fallback) {
    const auto text = package_fault_text(fault);
    return text.empty() ? std::move(fallback) : std::string(refused) + std::string(text);
}

// An empty detail writes nothing, so ordinary outcomes leave no bare "game 7: " line.
void write_detail(std::ostream& log, std::int64_t game_id, std::string_view detail) {
    if (!detail.empty()) {
        log << "game " << game_id << ": " << detail << std::endl;
    }
}

} // namespace

// The names must match those of games::fault_name. The returned view points to a string literal
// and stays valid. A new fault needs a row here and a larger array size.
std::string_view package_fault_text(std::string_view fault) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> texts = {{
        {"bad_name", "il contient un fichier dont le nom est refusé"},
        {"not_file_or_folder", "il contient un élément qui n'est ni un fichier, ni un dossier, ni un lien"},
        {"clash", "il contient deux éléments au même emplacement"},
        {"inside_a_link", "il contient un fichier placé derrière un lien"},
        {"link_out", "il contient un lien qui sort du dossier du jeu"},
        {"hard_link_not_earlier", "il contient un lien physique vers un fichier qui n'en fait pas partie"},
        {"too_many_entries", "il contient plus de fichiers que sa taille annoncée ne le permet"},
        {"too_large", "une fois décompressé, il dépasse la taille annoncée"},
        {"unreadable", "l'archive est illisible ou endommagée"},
        {"other_platform", "il est destiné à une autre plateforme"},
        {"feed_unavailable", "la liste signée des jeux n'a pas pu être obtenue du magasin"},
        {"feed_not_authentic", "la liste signée des jeux n'est pas authentique"},
        {"feed_stale", "la liste signée des jeux est périmée"},
        {"feed_replayed", "la liste signée des jeux est plus ancienne qu'une liste déjà reçue"},
        {"not_in_feed", "il ne figure pas dans la liste signée des jeux"},
        {"not_listed_together",
         "il mêle des fichiers qui ne figurent pas ensemble dans la liste signée des jeux"},
    }};
    for (const auto& [name, text] : texts) {
        if (name == fault) {
            return text;
        }
    }
    return {};
}

// Works on its own copy. The detail is logged before it is cleared, and the fault is reset once it
// is in words, so passing the result through again would not add the opening twice.
games::Outcome outcome_for_page(games::Outcome outcome, std::int64_t game_id, std::ostream& log) {
    write_detail(log, game_id, outcome.detail);
    outcome.detail.clear();
    if (outcome.fault != games::PackageFault::None) {
        outcome.message = worded(games::fault_name(outcome.fault), std::move(outcome.message));
        outcome.fault = games::PackageFault::None;
    }
    // Fills in a missing text only: a "busy" outcome that already says "Ce jeu est déjà en cours
    // de mise à jour" keeps its words.
    if (outcome.status == games::OutcomeStatus::Failed && outcome.reason == "busy" &&
        outcome.message.empty()) {
        outcome.message = std::string(busy_text);
    }
    return outcome;
}

// The failure is left unchanged and only the text is returned; without a package fault that is the
// failure's own text.
std::string failure_for_page(const games::GameFailure& failure, std::int64_t game_id, std::ostream& log) {
    write_detail(log, game_id, failure.detail);
    return worded(games::fault_name(failure.fault), failure.text);
}

} // namespace brambledock::commands
