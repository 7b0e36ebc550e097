/*
 * Builds the demonstration games in memory, without touching a database. seed_games lists them,
 * game turns one line of arguments into a record, and number decides whether a price, discount or
 * size is stored as an integer or a fraction. The records must satisfy validate_game_record,
 * because create_game stores them unchecked. They carry no id, since that comes from the row they
 * are inserted into.
 */
#include "server/catalog/seed_catalog.h"

#include <cstdint>
#include <string>

namespace brambledock::store {

namespace {

// The eight backdrops the interface knows, in its order.
constexpr const char* indigo = "from-indigo-900 via-purple-900 to-black";
constexpr const char* amber = "from-amber-900 via-stone-800 to-black";
// Abysses is the one game with this backdrop. The catalogue test wants all eight in use, so giving
// that game another colour makes it fail.
constexpr const char* cyan = "from-cyan-800 via-blue-900 to-black";
constexpr const char* teal = "from-teal-900 via-slate-900 to-black";
constexpr const char* lime = "from-lime-800 via-green-900 to-black";
constexpr const char* rose = "from-rose-900 via-red-900 to-black";
// Used by L'Apprenti Sorcier alone, so the same care applies as for cyan.
constexpr const char* fuchsia = "from-fuchsia-900 via-pink-900 to-black";
constexpr const char* sky = "from-sky-800 via-slate-900 to-black";

// Whole values as integers, so a discount of 0 reads 0 and not 0.0.
Json number(double value) {
    // The cast drops the fraction, and the comparison then tells whether anything was lost. 22.0
    // becomes 22, compares equal and is stored as an integer; 29.99 becomes 29, differs and stays
    // a double. The value must fit in 64 bits, as the cast is undefined otherwise.
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<double>(whole) == value ? Json(whole) : Json(value);
}

// Price, discount and size are all doubles, so the compiler does not notice two of them swapped.
// The discount is a fraction of the price: 0.25 takes a quarter off.
Json game(const char* title, const char* genre, std::vector<std::string> tags, double price, double discount,
          int rating, double size, const char* color, const char* emoji, const char* description) {
    // Members are inserted in the order of the table in game_record.cpp, and the stored text keeps
    // that order. with_game_id later puts the id in front of them.
    Json record = Json::object();
    record["title"] = title;
    record["genre"] = genre;
    record["tags"] = std::move(tags);
    record["price"] = number(price);
    record["discount"] = number(discount);
    // Already an int, so it needs no conversion by number.
    record["rating"] = rating;
    record["size"] = number(size);
    record["color"] = color;
    record["emoji"] = emoji;
    record["description"] = description;
    return record;
}

} // namespace

// The order matters: seeding inserts the games one after another, and the listing sorts by the ids
// they receive. The tests also tie down the content. Star Forge must stay first, no title beyond
// the two present may contain "forge" in any case, an emoji must be one of the known pictures, and
// at least three games need a discount.
std::vector<Json> seed_games() {
    // The list is built anew on each call, so a caller owns its records and may change them.
    return {
        game("Star Forge", "Action · Science-fiction", {"Espace", "Construction", "Multijoueur"}, 29.99, 0.25,
             94, 18.5, indigo, "🚀",
             "Assemblez votre vaisseau pièce par pièce au cœur d'une nébuleuse en fusion, puis lancez votre "
             "flotte "
             "à la conquête de systèmes que personne n'a encore cartographiés."),
        game(
            "Forge Tactics", "Stratégie au tour par tour", {"Tactique", "Médiéval", "Solo"}, 19.99, 0, 88,
            6.2, amber, "⚔️",
            "Menez une compagnie de mercenaires à travers des campagnes où chaque case compte, chaque armure "
            "s'use et chaque erreur se paie."),
        game("Abysses", "Exploration sous-marine", {"Exploration", "Survie", "Atmosphérique"}, 24.99, 0.1, 91,
             12.4, cyan, "🌊",
             "Plongez toujours plus bas dans une fosse océanique peuplée de créatures lumineuses, avant que "
             "l'oxygène ne vienne à manquer."),
        game(
            "Les Moissons d'Alder", "Simulation agricole", {"Détente", "Gestion", "Coop"}, 14.99, 0, 86, 3.1,
            lime, "🌾",
            "Reprenez la ferme familiale, semez au rythme des saisons et faites revivre le marché du village "
            "avec vos amis."),
        game("Grand Prix Néon", "Course arcade", {"Course", "Arcade", "Multijoueur"}, 34.99, 0.4, 79, 22.0,
             sky, "🏎️",
             "Des circuits suspendus au-dessus d'une ville éclairée de mille feux, des virages à 300 km/h et "
             "des rivaux qui ne freinent jamais."),
        game(
            "Gambit Royal", "Échecs et énigmes", {"Réflexion", "Solo"}, 9.99, 0, 92, 0.8, teal, "♟️",
            "Deux cents problèmes d'échecs tissés dans une intrigue de cour : chaque mat révèle un secret du "
            "royaume."),
        game("L'Apprenti Sorcier", "Jeu de rôle", {"RPG", "Magie", "Histoire"}, 39.99, 0.15, 90, 35.7,
             fuchsia, "🧙",
             "Élève d'une académie de magie au bord de la ruine, apprenez des sorts interdits et choisissez "
             "qui "
             "mérite d'être sauvé."),
        game("Écailles de Braise", "Action-aventure", {"Dragons", "Aventure", "Combats de boss"}, 44.99, 0,
             87, 41.2, rose, "🐉",
             "Chevauchez le dernier dragon du continent et reprenez les citadelles volcaniques tombées aux "
             "mains "
             "de l'Empire."),
        game("Casse-Tête Quantique", "Puzzle", {"Réflexion", "Physique"}, 12.99, 0.5, 84, 1.5, indigo, "🧩",
             "Un laboratoire où chaque objet existe en deux états à la fois : observez, superposez, et "
             "trouvez "
             "la sortie."),
        game("Bâtisseurs de l'Aube", "Construction de ville", {"Gestion", "Bac à sable"}, 27.99, 0, 83, 9.6,
             amber, "🏗️",
             "Dessinez une cité nouvelle sur une côte sauvage, de la première cabane au port marchand, sans "
             "oublier le bonheur de ses habitants."),
        game("Soucoupe Express", "Plates-formes", {"Humour", "Plates-formes", "Coop"}, 16.99, 0.2, 81, 4.3,
             sky, "🛸",
             "Livreur intergalactique en retard sur toutes ses tournées, traversez vingt planètes loufoques "
             "pour "
             "livrer vos colis à l'heure."),
        game("La Nuit des Oni", "Horreur", {"Horreur", "Japon", "Solo"}, 21.99, 0, 85, 15.8, rose, "👹",
             "Un temple isolé, une lanterne, et des masques qui ne restent jamais à leur place. "
             "Survivrez-vous "
             "jusqu'à l'aube ?"),
        game("Sommets Sauvages", "Escalade · Survie", {"Nature", "Survie", "Solo"}, 17.99, 0.3, 89, 7.9, teal,
             "⛰️",
             "Gravissez des parois jamais conquises, gérez vos forces et votre matériel, et contemplez le "
             "monde "
             "depuis le toit des Alpes."),
        game("Tir de Précision", "Tir sportif", {"Compétition", "Multijoueur"}, 7.99, 0, 76, 2.4, lime, "🎯",
             "Carabine, arc ou fléchettes : affrontez les meilleurs tireurs du monde dans des épreuves où le "
             "vent et le souffle décident de tout."),
    };
}

} // namespace brambledock::store
