#include "bridge/resource_table.h"

namespace brambledock::bridge {

void ResourceTable::close(ResourceId id) {
    std::shared_ptr<void> released;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            throw CommandError(invalid_id_text(id));
        released = std::move(it->second.object);
        m_entries.erase(it);
    }
    // `released` is destroyed here, outside the lock, in case its destructor is slow.
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::string ResourceTable::invalid_id_text(ResourceId id) {
    return "resource id " + std::to_string(id) + " is invalid";
}

} // namespace brambledock::bridge
