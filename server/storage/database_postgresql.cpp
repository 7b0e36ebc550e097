// The PostgreSQL implementation of the storage interface, on libpq: every statement is
// prepared once per connection (PQprepare) and run with its parameters apart from its text
// (PQexecPrepared), values as text except blobs, which go as bytes; every wait on the server is
// bounded (postgresql_waits.h).
#include "server/storage/database_postgresql.h"

#include "server/storage/postgresql_waits.h"

#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brambledock::store {

namespace {

// The key of the advisory lock that write transactions take in turn. Any number will do, as
// long as nothing else on the database uses it.
constexpr std::int64_t write_lock_key = 0x4272616d626c65; // "Bramble"

struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

struct ConnectionFinisher {
    void operator()(PGconn* handle) const { PQfinish(handle); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionFinisher>;

// A column's text as a number of type T; a NULL (empty text) is 0, as SQLite reads it.
template <class T> T number_from(std::string_view text, bool is_null) {
    T value{};
    if (is_null) {
        return value;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw StoreError::internal("database column is not a number: \"" + std::string(text.substr(0, 40)) +
                                   "\"");
    }
    return value;
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The stores' `?` placeholders as PostgreSQL's $1, $2...; quoted text is left as it is.
std::string numbered_placeholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    count = 0;
    for (const char c : sql) {
        if (quote) {
            quote = c == quote ? 0 : quote;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

void ignore_notice(void* /*context*/, const char* /*message*/) {
}

class PostgresConnection;

class PostgresStatement final : public Statement {
public:
    PostgresStatement(PostgresConnection& connection, std::string name, int parameters)
        : m_connection(connection), m_name(std::move(name)), m_values(static_cast<std::size_t>(parameters)),
          m_formats(static_cast<std::size_t>(parameters), 0) {}

    void bind_integer(int index, std::int64_t value) override { set(index, std::to_string(value), 0); }
    void bind_real(int index, double value) override {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        set(index, std::string(buffer, end), 0);
    }
    void bind_text(int index, std::string_view value) override { set(index, std::string(value), 0); }
    void bind_blob(int index, std::string_view bytes) override { set(index, std::string(bytes), 1); }
    void bind_null(int index) override {
        slot(index).reset();
        m_formats[static_cast<std::size_t>(index - 1)] = 0;
    }

    bool next() override;

    [[nodiscard]] std::int64_t integer(int column) const override {
        return number_from<std::int64_t>(text_view(column), is_null(column));
    }
    [[nodiscard]] double real(int column) const override {
        return number_from<double>(text_view(column), is_null(column));
    }
    [[nodiscard]] std::string_view text_view(int column) const override {
        if (!m_result || PQgetisnull(m_result.get(), m_row, column)) {
            return {};
        }
        return {PQgetvalue(m_result.get(), m_row, column),
                static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column))};
    }
    [[nodiscard]] bool is_null(int column) const override {
        return !m_result || PQgetisnull(m_result.get(), m_row, column) != 0;
    }
    void reset() override {
        m_result.reset();
        m_row = -1;
        for (auto& value : m_values) {
            value.reset();
        }
    }

private:
    std::optional<std::string>& slot(int index) {
        if (index < 1 || static_cast<std::size_t>(index) > m_values.size()) {
            throw StoreError::internal("bind failed: the statement has no parameter " +
                                       std::to_string(index));
        }
        return m_values[static_cast<std::size_t>(index - 1)];
    }
    void set(int index, std::string value, int format) {
        slot(index) = std::move(value);
        m_formats[static_cast<std::size_t>(index - 1)] = format;
    }

    PostgresConnection& m_connection;
    std::string m_name;
    std::vector<std::optional<std::string>> m_values;
    std::vector<int> m_formats;
    ResultHandle m_result;
    int m_row = -1;
};

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(ConnectionHandle handle) : m_handle(std::move(handle)) {
        PQsetNoticeProcessor(m_handle.get(), ignore_notice, nullptr);
        // Set here rather than in the URI's options, which the operator's URI may replace. A
        // transaction left idle (its client cut off by the network, whose close never
        // arrived) is ended by the server soon, with the write lock it may hold.
        const auto idle = database_time_limits().request + std::chrono::seconds(1);
        execute_script(("SET statement_timeout = " + std::to_string(m_statement_timeout.count()) +
                        "; SET idle_in_transaction_session_timeout = " + std::to_string(idle.count()))
                           .c_str());
    }
    ~PostgresConnection() override { m_statements.clear(); }

    [[nodiscard]] Backend backend() const override { return Backend::Postgresql; }

    Statement& prepare(std::string_view sql) override {
        const std::string key(sql);
        if (auto found = m_statements.find(key); found != m_statements.end()) {
            return *found->second;
        }
        int parameters = 0;
        const auto text = numbered_placeholders(sql, parameters);
        auto name = "s" + std::to_string(m_statements.size() + 1);
        const auto result = complete(PQsendPrepare(m_handle.get(), name.c_str(), text.c_str(), 0, nullptr),
                                     "cannot prepare statement");
        auto& stored = m_statements[key];
        stored = std::make_unique<PostgresStatement>(*this, std::move(name), parameters);
        return *stored;
    }

    void execute_script(const char* sql) override {
        (void)complete(PQsendQuery(m_handle.get(), sql), "database script failed");
    }

    [[nodiscard]] int changes() const override { return m_changes; }
    [[nodiscard]] bool in_transaction() const override {
        return PQtransactionStatus(m_handle.get()) != PQTRANS_IDLE;
    }
    void begin_write() override {
        Query(&prepare("BEGIN")).run_to_end();
        try {
            auto& lock = prepare("SELECT pg_advisory_xact_lock(?)");
            Query query(&lock);
            lock.bind_integer(1, write_lock_key);
            query.run_to_end();
        } catch (const StoreError&) {
            // The turn did not come in time: no transaction is left open behind the refusal
            // (unless the connection is gone, and the transaction with it).
            if (usable()) {
                execute_script("ROLLBACK");
            }
            throw;
        }
    }
    [[nodiscard]] std::timed_mutex* writer_turn() const override { return nullptr; }
    [[nodiscard]] bool usable() const override {
        return !m_dropped && PQstatus(m_handle.get()) == CONNECTION_OK;
    }

    [[nodiscard]] PGconn* handle() const { return m_handle.get(); }

    // Runs a prepared statement; the caller owns the result.
    ResultHandle run(const std::string& name, const std::vector<std::optional<std::string>>& values,
                     const std::vector<int>& formats) {
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        pointers.reserve(values.size());
        lengths.reserve(values.size());
        for (const auto& value : values) {
            pointers.push_back(value ? value->data() : nullptr);
            lengths.push_back(value ? static_cast<int>(value->size()) : 0);
        }
        auto result =
            complete(PQsendQueryPrepared(m_handle.get(), name.c_str(), static_cast<int>(values.size()),
                                         pointers.data(), lengths.data(), formats.data(), 0),
                     "database statement failed");
        // Rows changed by the last write, as SQLite counts them: a SELECT leaves the count alone.
        const std::string_view command = PQcmdStatus(result.get());
        if (command.starts_with("INSERT") || command.starts_with("UPDATE") || command.starts_with("DELETE")) {
            const char* changed = PQcmdTuples(result.get());
            m_changes = changed && *changed ? std::atoi(changed) : 0;
        }
        return result;
    }

private:
    // The result of the command just sent (`sent`: the PQsend* call's return), waited for
    // under the time limits. A statement the server cancelled at its statement_timeout leaves
    // the connection as good as before; one that outlived the wait here leaves it in an
    // unknown state, so it is dropped: its server process rolls back once it reads again.
    ResultHandle complete(int sent, std::string_view what) {
        if (m_dropped) {
            throw database_unavailable(std::string(what) + ": the connection was dropped after a timeout");
        }
        bool timed_out = false;
        ResultHandle result(
            sent ? await_postgresql_result(m_handle.get(),
                                           database_wait_end(m_statement_timeout + client_margin), timed_out)
                 : nullptr);
        if (timed_out) {
            m_dropped = true;
            throw database_unavailable(std::string(what) + ": the database did not answer in time");
        }
        check(result.get(), what);
        return result;
    }

    void check(PGresult* result, std::string_view what) const {
        const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
            return;
        }
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view code = state ? state : "";
        // Cancelled at statement_timeout, a lock not taken in time, or the server out of reach:
        // worth another try in a moment.
        if (code == "57014" || code == "55P03" || PQstatus(m_handle.get()) != CONNECTION_OK) {
            throw database_unavailable(
                std::string(what) + ": " +
                trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(m_handle.get())));
        }
        throw StoreError::internal(
            std::string(what) + ": " +
            trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(m_handle.get())));
    }

    // How much longer than the server's statement_timeout this side waits, so the server's
    // cancel (which keeps the connection) normally comes first.
    static constexpr std::chrono::milliseconds client_margin{500};

    ConnectionHandle m_handle;
    std::chrono::milliseconds m_statement_timeout = database_time_limits().statement;
    bool m_dropped = false;
    int m_changes = 0;
    std::unordered_map<std::string, std::unique_ptr<PostgresStatement>> m_statements;
};

bool PostgresStatement::next() {
    if (!m_result) {
        m_result = m_connection.run(m_name, m_values, m_formats);
        m_row = -1;
    }
    if (m_row + 1 >= PQntuples(m_result.get())) {
        m_row = PQntuples(m_result.get());
        return false;
    }
    ++m_row;
    return true;
}

ConnectionHandle connect(const std::string& uri) {
    const auto limits = database_time_limits();
    return ConnectionHandle(connect_postgresql(uri, database_wait_end(limits.connect), limits.statement));
}

class PostgresListener final : public NoticeListener {
public:
    explicit PostgresListener(std::unique_ptr<PostgresConnection> connection)
        : m_connection(std::move(connection)) {}

    std::vector<std::string> take_notices() override {
        std::vector<std::string> payloads;
        PGconn* handle = m_connection->handle();
        if (PQconsumeInput(handle) == 0) {
            return payloads; // lost: usable() says so
        }
        while (PGnotify* notice = PQnotifies(handle)) {
            payloads.emplace_back(notice->extra ? notice->extra : "");
            PQfreemem(notice);
        }
        return payloads;
    }
    [[nodiscard]] bool usable() const override { return m_connection->usable(); }
    Connection& connection() override { return *m_connection; }

private:
    std::unique_ptr<PostgresConnection> m_connection;
};

} // namespace

std::unique_ptr<NoticeListener> listen_postgresql(const std::string& uri, const std::string& channel) {
    auto connection = std::make_unique<PostgresConnection>(connect(uri));
    // Named, so an operator can tell it apart in pg_stat_activity.
    connection->execute_script(
        ("SET application_name = 'brambledock-store " + channel + "'; LISTEN " + channel).c_str());
    return std::make_unique<PostgresListener>(std::move(connection));
}

std::unique_ptr<Connection> open_postgresql_connection(const std::string& uri) {
    return std::make_unique<PostgresConnection>(connect(uri));
}

} // namespace brambledock::store
