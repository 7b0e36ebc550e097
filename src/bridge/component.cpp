#include "bridge/bridge_core.h"

#include <stdexcept>

namespace brambledock::bridge {

Component& Component::add(std::string command, RunOn where, CommandFunction function) {
    // Adding a name again replaces the earlier entry, even one of the deferred kind.
    m_commands.insert_or_assign(std::move(command), Entry{where, std::move(function), {}});
    return *this;
}

Component& Component::add_deferred(std::string command, DeferredCommandFunction function) {
    m_commands.insert_or_assign(std::move(command), Entry{RunOn::MainThread, {}, std::move(function)});
    return *this;
}

Component&
Component::wrap_deferred(const std::string& command,
                         const std::function<DeferredCommandFunction(DeferredCommandFunction)>& wrap) {
    const auto found = m_commands.find(command);
    if (found == m_commands.end() || !found->second.deferred)
        throw std::logic_error("no deferred command to wrap: " + command);
    found->second.deferred = wrap(std::move(found->second.deferred));
    return *this;
}

Channel Invocation::channel(std::string_view key) const {
    return channel_from(key, m_args.get<Json>(key));
}

std::optional<Channel> Invocation::optional_channel(std::string_view key) const {
    if (!m_args.has(key))
        return std::nullopt;
    // Once has() accepts the key, a value that is no channel reference throws instead of giving
    // nullopt.
    return channel_from(key, m_args.json().at(key));
}

Channel Invocation::channel_from(std::string_view key, const Json& value) const {
    const auto id =
        value.is_string() ? Channel::parse_reference(value.get_ref<const std::string&>()) : std::nullopt;
    if (!id)
        throw CommandError(m_args.error_prefix(key) + "expected a channel reference \"__CHANNEL__:<id>\"");
    return Channel(m_core, m_webview, *id);
}

Responder::Responder(std::unique_ptr<detail::PendingAnswer> pending) : m_pending(std::move(pending)) {
}
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // The call this object still owes is answered before its pending answer is overwritten.
        // The text is built before reject() moves m_pending away.
        if (m_pending)
            reject("Command " + m_pending->command + " ended without an answer");
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

Responder::~Responder() {
    if (m_pending)
        reject("Command " + m_pending->command + " ended without an answer");
}

namespace {
void send_answer(std::unique_ptr<detail::PendingAnswer> pending, Answer answer) {
    const auto core = pending->core.lock();
    if (!core)
        return;
    // The task is mutable so that it can move the answer out when it runs.
    core->post(
        [core, webview = pending->webview, sink = std::move(pending->sink),
         answer = std::move(answer)]() mutable { core->deliver_answer(webview, sink, std::move(answer)); });
}
} // namespace

void Responder::resolve(Payload result) {
    if (m_pending)
        send_answer(std::move(m_pending), Answer{true, std::move(result)});
}

void Responder::reject(std::string error_text) {
    if (m_pending)
        send_answer(std::move(m_pending), Answer{false, Json(std::move(error_text))});
}

void Responder::never_answer() {
    if (!m_pending)
        return;
    // Taking the pending answer out here also keeps the destructor from rejecting the call.
    const auto pending = std::move(m_pending);
    if (const auto core = pending->core.lock())
        core->post([sink = std::move(pending->sink)]() mutable { detail::Core::leave_unanswered(sink); });
}

std::vector<std::string> Component::command_names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : m_commands)
        names.push_back(name);
    return names;
}

} // namespace brambledock::bridge
