// The demo game of the dev store's packages, for Linux: a GTK window with the game's title
// and version, a ball to catch for a few seconds and a "Quitter" button. Without a display
// it says the same on its output and plays until it is stopped.
#include "bouncing_ball.h"
#include "game_texts.h"

#include <chrono>
#include <filesystem>
#include <gtk/gtk.h>
#include <iostream>
#include <string>
#include <thread>

namespace {

using brambledock::demo_game::Ball;
using brambledock::demo_game::GameTexts;

// Lives on the stack of play_in_window, and the signal and tick callbacks hold its address. It
// must therefore stay in place until gtk_main has returned.
struct Game {
    Ball ball;
    GtkWidget* area = nullptr;
    GtkWidget* score = nullptr;
    // Frame clock time of the previous tick in microseconds; 0 means no tick has come yet.
    gint64 last_frame_us = 0;
};

std::string score_text(int hits) {
    if (hits == 0)
        return "Attrapez la balle\u202f!";
    return "Balle attrapée " + std::to_string(hits) + " fois";
}

gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer data) {
    const auto* game = static_cast<Game*>(data);
    const double width = gtk_widget_get_allocated_width(area);
    const double height = gtk_widget_get_allocated_height(area);
    cairo_set_source_rgb(cr, 0.09, 0.11, 0.16);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.98, 0.62, 0.18);
    // The ball's coordinates start at the area's own top left corner, as cairo's do here, so they
    // need no offset.
    cairo_arc(cr, game->ball.x, game->ball.y, game->ball.radius, 0, 2 * G_PI);
    cairo_fill(cr);
    return FALSE;
}

// Runs once per frame of the area's frame clock. The step is the time since the previous tick, so
// the ball's speed does not depend on the refresh rate: 16667 microseconds at 180 pixels per
// second move it about 3 pixels.
gboolean on_tick(GtkWidget* area, GdkFrameClock* clock, gpointer data) {
    auto* game = static_cast<Game*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    // The first tick has nothing to measure from, so it only stores its time.
    if (game->last_frame_us != 0) {
        // A frame that comes late (the window hidden a while) moves the ball at most 50 ms.
        const double seconds = std::min(0.05, static_cast<double>(now - game->last_frame_us) / 1e6);
        // The size is read again at each step, so the ball follows a resized window and is brought
        // back inside a smaller one.
        game->ball.advance(seconds, gtk_widget_get_allocated_width(area),
                           gtk_widget_get_allocated_height(area));
        gtk_widget_queue_draw(area);
    }
    game->last_frame_us = now;
    return G_SOURCE_CONTINUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* game = static_cast<Game*>(data);
    // The label changes only on a hit. The ball's new speed shows from the next tick, so no redraw
    // is asked for here.
    if (game->ball.click(event->x, event->y))
        gtk_label_set_text(GTK_LABEL(game->score), score_text(game->ball.hits).c_str());
    return TRUE;
}

GtkWidget* label_with(const std::string& text, const char* css_class) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(label), css_class);
    return label;
}

void add_style() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".game-title { font-size: 22pt; font-weight: bold; }"
                                    ".game-version { opacity: 0.75; }",
                                    -1, nullptr);
    // Applies to the whole screen, so GTK must already be initialised. The screen keeps its own
    // reference to the provider, which is why ours can be dropped below.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

int play_in_window(const GameTexts& texts) {
    add_style();
    Game game;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), texts.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 420);
    // Both the title bar and the button destroy the window, so this one signal ends gtk_main in
    // either case.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(column), 16);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_box_pack_start(GTK_BOX(column), label_with(texts.title, "game-title"), FALSE, FALSE, 0);
    if (!texts.version.empty())
        gtk_box_pack_start(GTK_BOX(column), label_with(texts.version, "game-version"), FALSE, FALSE, 0);

    game.area = gtk_drawing_area_new();
    gtk_widget_set_size_request(game.area, 320, 220);
    // A drawing area does not receive button presses by default; without this mask on_press would
    // not be called.
    gtk_widget_add_events(game.area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(game.area, "draw", G_CALLBACK(on_draw), &game);
    g_signal_connect(game.area, "button-press-event", G_CALLBACK(on_press), &game);
    gtk_widget_add_tick_callback(game.area, on_tick, &game, nullptr);
    // Expand and fill give the area all the spare height when the window grows.
    gtk_box_pack_start(GTK_BOX(column), game.area, TRUE, TRUE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    game.score = gtk_label_new(score_text(0).c_str());
    gtk_box_pack_start(GTK_BOX(row), game.score, FALSE, FALSE, 0);
    GtkWidget* quit = gtk_button_new_with_label("Quitter");
    // The swapped form passes the window as the first argument, so the window is destroyed and not
    // the button.
    g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_widget_destroy), window);
    gtk_box_pack_end(GTK_BOX(row), quit, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(quit);
    gtk_main();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto texts = brambledock::demo_game::game_texts_in(std::filesystem::current_path());
    // Unlike gtk_init, this returns FALSE when no display can be opened, which leads to the text
    // output below.
    if (gtk_init_check(&argc, &argv))
        return play_in_window(texts);
    std::cout << texts.title << (texts.version.empty() ? "" : ", ") << texts.version << " — partie en cours"
              << std::endl;
    // This loop never returns, so the line above is flushed with std::endl to appear at once even
    // through a pipe.
    while (true)
        std::this_thread::sleep_for(std::chrono::minutes(1));
}
