// How a command fails: with an error text that the page receives unchanged.
#pragma once

#include "common/result.h"

#include <stdexcept>
#include <string>

namespace brambledock::bridge {

// Thrown by a command (or by argument decoding on its behalf); the bridge answers the
// call with what() as the error text. Any other std::exception is answered the same way,
// so a library's own message reaches the page without wrapping.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

// The value of `result`, or a CommandError carrying its error text.
template <class T> T value_or_throw(Result<T> result) {
    if (!result)
        throw CommandError(result.error());
    return std::move(result).value();
}

} // namespace brambledock::bridge
