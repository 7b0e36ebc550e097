/*
 * Moves the gate from Open to Running, then to Done or back to Open, always under its mutex; the
 * gate must outlive its passes.
 */
#include "update/install/install_gate.h"

namespace brambledock::update {

std::optional<InstallGate::Pass> InstallGate::enter() {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Open)
        return std::nullopt;
    m_state = State::Running;
    return Pass(this);
}

void InstallGate::Pass::succeeded() {
    if (!m_gate)
        return;
    std::lock_guard lock(m_gate->m_mutex);
    m_gate->m_state = State::Done;
    // Keeps the destructor from opening the gate again.
    m_gate = nullptr;
}

InstallGate::Pass::~Pass() {
    if (!m_gate)
        return;
    std::lock_guard lock(m_gate->m_mutex);
    m_gate->m_state = State::Open;
}

} // namespace brambledock::update
