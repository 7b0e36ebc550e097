/*
 * Each axis is moved and reflected by itself, so a corner hit turns both speeds. A hit counts and
 * multiplies both speeds by 1.1.
 */
#include "bouncing_ball.h"

#include <algorithm>

namespace brambledock::demo_game {
namespace {

// One axis: the position kept within [low, high], the speed turned back at an edge.
void bounce(double& position, double& speed, double low, double high) {
    // An area too small for the ball pins it here, which also spares std::clamp a reversed range.
    if (high <= low) {
        position = low;
        return;
    }
    if (position < low) {
        // With low 24, a position of 20 becomes 28.
        position = low + (low - position);
        speed = -speed;
    } else if (position > high) {
        position = high - (position - high);
        speed = -speed;
    }
    position = std::clamp(position, low, high);
}

} // namespace

void Ball::advance(double seconds, double width, double height) {
    x += dx * seconds;
    y += dy * seconds;
    bounce(x, dx, radius, width - radius);
    bounce(y, dy, radius, height - radius);
}

bool Ball::click(double px, double py) {
    const double ex = px - x, ey = py - y;
    if (ex * ex + ey * ey > radius * radius)
        return false;
    ++hits;
    dx *= 1.1;
    dy *= 1.1;
    return true;
}

} // namespace brambledock::demo_game
