// Objects that a web view's page refers to by number (an offered update, downloaded
// bytes). One table per web view; closed by `plugin:resources|close` or dropped with the
// web view.
#pragma once

#include "bridge/command_error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace brambledock::bridge {

using ResourceId = std::uint32_t;

// Thread-safe: commands on worker threads add and look up entries while the main thread
// closes others. Entries are shared_ptrs, so a command that looked one up keeps it alive
// even if the page closes it meanwhile.
class ResourceTable {
public:
    template <class T> ResourceId add(std::shared_ptr<T> resource) {
        std::lock_guard lock(m_mutex);
        const ResourceId id = m_next_id++;
        m_entries.emplace(id, Entry{std::move(resource), std::type_index(typeid(T))});
        return id;
    }

    // Throws CommandError "resource id <id> is invalid" when no entry of type T has it.
    template <class T> std::shared_ptr<T> get(ResourceId id) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end() || it->second.type != std::type_index(typeid(T)))
            throw CommandError(invalid_id_text(id));
        return std::static_pointer_cast<T>(it->second.object);
    }

    // Throws the same error when nothing has that id.
    void close(ResourceId id);
    [[nodiscard]] std::size_t size() const;

    static std::string invalid_id_text(ResourceId id);

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
    };
    mutable std::mutex m_mutex;
    std::map<ResourceId, Entry> m_entries;
    ResourceId m_next_id = 1;
};

} // namespace brambledock::bridge
