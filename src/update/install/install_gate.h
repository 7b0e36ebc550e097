// Lets one installation at a time replace the program, and none after one has succeeded:
// the replace, start-again and exit sequence must run once, or a second replacement could
// race the exit and leave its half-written file beside the executable, or start a program
// that is being replaced again. Safe to use from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace brambledock::update {

inline constexpr std::string_view install_running_text =
    "an installation of the update is already running; only one may run at a time";

class InstallGate {
public:
    // Held while one installation runs. Dropped without succeeded(), it opens the gate again.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        ~Pass();
        // The program is ending with the new version: the gate stays closed for good.
        void succeeded();

    private:
        friend class InstallGate;
        explicit Pass(InstallGate* gate) : m_gate(gate) {}
        InstallGate* m_gate;
    };

    // A pass, or nothing while another installation runs or after one has succeeded.
    std::optional<Pass> enter();

private:
    enum class State { Open, Running, Done };
    std::mutex m_mutex;
    State m_state = State::Open;
};

} // namespace brambledock::update
