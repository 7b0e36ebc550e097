// A value or an error, for work that can fail (C++20 has no std::expected).
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace brambledock {

// The error side of a Result; wrapping it keeps Result<std::string> unambiguous.
// A constructor rather than an aggregate: clang 14 (clang-tidy) cannot yet build an
// aggregate from parentheses, as in Error("text").
template <class E = std::string> struct Error {
    explicit Error(E error) : value(std::move(error)) {}
    E value;
};

// clang-format 14 takes a deduction guide's arrow for operator->.
// clang-format off
template <class E> Error(E) -> Error<E>;
Error(const char*) -> Error<std::string>;
// clang-format on

template <class T, class E = std::string> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <class F> Result(Error<F> error) : m_state(std::in_place_index<1>, std::move(error.value)) {}

    [[nodiscard]] bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    const E& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> m_state;
};

// Result<void>: success carries nothing.
struct Ok {};

} // namespace brambledock
