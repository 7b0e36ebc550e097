// The demo game's one toy: a ball that bounces inside the play area and counts the clicks
// that touch it. Pure arithmetic, so both windows (GTK and Win32) share it.
#pragma once

namespace brambledock::demo_game {

struct Ball {
    double x = 60, y = 60;     // centre, in pixels from the play area's top left
    double dx = 180, dy = 140; // pixels per second
    double radius = 24;
    int hits = 0;

    // Moves the ball by `seconds` inside a `width` x `height` area, bouncing off its edges.
    void advance(double seconds, double width, double height);
    // Counts a click at (`px`, `py`) that lands on the ball and speeds it up a little.
    bool click(double px, double py);
};

} // namespace brambledock::demo_game
