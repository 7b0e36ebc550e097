// The PostgreSQL backend: one database shared by several server instances.
#pragma once

#include "server/storage/database_connection.h"

#include <memory>
#include <string>
#include <vector>

namespace brambledock::store {

// Connects with libpq to the URI (its password, if any, is never repeated in an error).
std::unique_ptr<Connection> open_postgresql_connection(const std::string& uri);

// A connection that LISTENs on one channel and hands over the notices' payloads.
class NoticeListener {
public:
    NoticeListener() = default;
    NoticeListener(const NoticeListener&) = delete;
    NoticeListener& operator=(const NoticeListener&) = delete;
    virtual ~NoticeListener() = default;

    // The payloads arrived since the last call, without waiting; nothing once the connection
    // is lost (then usable() is false).
    virtual std::vector<std::string> take_notices() = 0;
    [[nodiscard]] virtual bool usable() const = 0;
    // The listening connection, for queries between notices.
    virtual Connection& connection() = 0;
};

// `channel` is one of our own names, never outside input.
std::unique_ptr<NoticeListener> listen_postgresql(const std::string& uri, const std::string& channel);

} // namespace brambledock::store
