// One connection's cycle: read a request's head and body under their deadlines, hand it
// to the handler, write the answer (at once when it is small), then the next request or
// the close, over plain TCP or TLS alike.
#include "common/percent_decode.h"
#include "server/http/answer_head.h"
#include "server/http/files/ranged_file.h"
#include "server/http/http_server_impl.h"
#include "server/http/request_refusal.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <vector>

namespace brambledock::store {

namespace {

namespace http = beast::http;

// Bytes read, and at most how long, to drain a request we answered without reading all of
// it, so the client reads our answer instead of a reset.
constexpr std::size_t linger_bytes = std::size_t{256} * 1024;
constexpr std::chrono::seconds linger_time{1};

// A file goes out in pieces this large (sendfile's count, TLS's reads), and at most a turn's
// worth before the loop serves its other connections.
constexpr std::size_t file_piece_bytes = std::size_t{2} * 1024 * 1024;
constexpr std::size_t file_turn_bytes = std::size_t{8} * 1024 * 1024;
constexpr std::size_t tls_piece_bytes = std::size_t{256} * 1024;

template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool tls_files = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... Args>
    Session(std::shared_ptr<HttpServer::Impl> server, net::io_context& loop, std::shared_ptr<void> slot,
            std::string address, Args&&... stream_arguments)
        : m_server(std::move(server)), m_loop(loop), m_slot(std::move(slot)), m_address(std::move(address)),
          m_stream(std::forward<Args>(stream_arguments)...) {}

    ~Session() override { m_server->leave(m_id); }

    void start() {
        m_id = m_server->enrol(this->shared_from_this());
        if constexpr (tls_files) {
            lowest().expires_after(m_server->limits.head_timeout);
            m_stream.async_handshake(ssl::stream_base::server,
                                     [self = this->shared_from_this()](error_code error) {
                                         if (error) {
                                             return self->close_now();
                                         }
                                         self->wait_for_request();
                                     });
        } else {
            // Once for the connection's life: every write of an answer tries the socket at once
            // and waits only for what did not fit.
            error_code error;
            lowest().socket().non_blocking(true, error);
            if (error) {
                return close_now();
            }
            wait_for_request();
        }
    }

    void shut() override {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] {
            self->m_shutting = true;
            if (!self->m_answering) {
                self->lowest().cancel();
            }
        });
    }

    void kill() override {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] { self->close_now(); });
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

    // Idle: the connection waits for the first bytes of its next request.
    void wait_for_request() {
        if (m_shutting || m_server->stopping) {
            return close_gracefully(false);
        }
        if (m_buffer.size() > 0) {
            return read_head(); // pipelined
        }
        if constexpr (!tls_files) {
            // Straight on the socket, under the connection's idle deadline rather than a timer
            // set and cancelled for every request.
            m_idle_until = std::chrono::steady_clock::now() + m_server->limits.idle_timeout;
            m_idle = true;
            watch_idle();
            return lowest().socket().async_read_some(
                m_buffer.prepare(4096),
                [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                    self->m_idle = false;
                    if (error) {
                        return self->close_now();
                    }
                    self->m_buffer.commit(bytes);
                    self->read_head();
                });
        }
        lowest().expires_after(m_server->limits.idle_timeout);
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                                     if (error) {
                                         return self->close_now();
                                     }
                                     self->m_buffer.commit(bytes);
                                     self->read_head();
                                 });
    }

    // One timer at a time per connection, moved on only when it fires: while requests keep
    // coming it fires once per idle timeout and finds the deadline moved on; it closes the
    // connection only when it finds it waiting past it.
    void watch_idle() {
        if (m_idle_watched) {
            return;
        }
        m_idle_watched = true;
        m_idle_deadline.expires_at(m_idle_until);
        m_idle_deadline.async_wait([self = this->shared_from_this()](error_code error) {
            self->m_idle_watched = false;
            if (error || !self->m_idle) {
                return; // closed, or busy with a request: its next wait watches again
            }
            if (std::chrono::steady_clock::now() >= self->m_idle_until) {
                return self->close_now();
            }
            self->watch_idle();
        });
    }

    void read_head() {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server->limits.max_head_bytes));
        m_parser->body_limit(m_server->limits.max_body_bytes);
        // Most heads arrive whole in one read: parsed here, they skip a round through the
        // executor and a timer. A partial head goes the asynchronous way, under its deadline.
        if (m_buffer.size() > 0) {
            error_code error;
            const auto used = m_parser->put(m_buffer.data(), error);
            m_buffer.consume(used);
            if (error != http::error::need_more && (error || m_parser->is_header_done())) {
                return on_head(error);
            }
        }
        lowest().expires_after(m_server->limits.head_timeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](error_code error, std::size_t) { self->on_head(error); });
    }

    void on_head(error_code error) {
        if (error) {
            const int status = refusal_for(error);
            if (status == 0) {
                return close_now();
            }
            return answer(m_server->refuse(partial_request(status != 431), status), false, true);
        }
        const auto& message = m_parser->get();
        const auto method = message.method_string();
        // A body is bounded by a Content-Length known before it is read; no client of ours
        // sends a chunked one (the contract answers 411 for it).
        if (message.count(http::field::transfer_encoding) > 0 ||
            (is_body_method(method) && !m_parser->content_length())) {
            return answer(m_server->refuse(partial_request(true), 411), false, true);
        }
        if (m_parser->is_done()) {
            return dispatch();
        }
        if (beast::iequals(message[http::field::expect], "100-continue")) {
            auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                            message.version());
            lowest().expires_after(m_server->limits.write_timeout);
            return http::async_write(
                m_stream, *go_on, [self = this->shared_from_this(), go_on](error_code failed, std::size_t) {
                    if (failed) {
                        return self->close_now();
                    }
                    self->read_body();
                });
        }
        read_body();
    }

    void read_body() {
        lowest().expires_after(m_server->limits.body_timeout);
        http::async_read(
            m_stream, m_buffer, *m_parser, [self = this->shared_from_this()](error_code error, std::size_t) {
                if (error) {
                    const int status = refusal_for(error);
                    if (status == 0) {
                        return self->close_now();
                    }
                    return self->answer(self->m_server->refuse(self->partial_request(true), status), false,
                                        true);
                }
                self->dispatch();
            });
    }

    // What was read of the request, for a refusal's answer (CORS headers, access log).
    Request partial_request(bool head_read) {
        Request request;
        request.remote_address = m_address;
        if (head_read && m_parser) {
            fill_head(request);
        }
        return request;
    }

    void fill_head(Request& request) {
        const auto& message = m_parser->get();
        request.received = std::chrono::steady_clock::now();
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.path = percent_decode(std::string_view(request.target).substr(0, request.target.find('?')));
        for (const auto& field : message) {
            request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
        }
    }

    void dispatch() {
        Request request;
        request.remote_address = m_address;
        fill_head(request);
        request.body = std::move(m_parser->get().body());
        const bool keep_alive = m_parser->get().keep_alive();
        m_version = m_parser->get().version();
        m_parser.reset();
        m_answering = true;
        const bool head_only = request.method == "HEAD";
        auto& workers = m_server->workers;
        if (!workers || (m_server->inline_lane && m_server->inline_lane(request))) {
            return answer(run_handler(request), keep_alive, false, head_only);
        }
        // The loop keeps running while the job is out, so its answer is written even while stopping.
        auto waiting = std::make_shared<Request>(std::move(request));
        auto job = [self = this->shared_from_this(), waiting, keep_alive, head_only,
                    running = net::make_work_guard(m_loop)]() mutable {
            auto response = std::make_shared<Response>(self->run_handler(*waiting));
            net::post(self->m_stream.get_executor(), [self, response, keep_alive, head_only] {
                self->answer(std::move(*response), keep_alive, false, head_only);
            });
        };
        if (!workers->submit(job)) {
            // Too many wait already: refused at once rather than queued without end.
            answer(m_server->refuse(*waiting, 503), keep_alive, false, head_only);
        }
    }

    Response run_handler(Request& request) {
        try {
            return m_server->handle(request);
        } catch (const std::exception& error) {
            (void)std::fprintf(stderr, "brambledock-store: %s %s failed: %s\n", request.method.c_str(),
                               request.path.c_str(), error.what());
            return m_server->refuse(request, 500);
        }
    }

    void answer(Response response, bool keep_alive, bool unread_input, bool head_only = false) {
        m_answering = true;
        keep_alive = keep_alive && !unread_input && !m_shutting && !m_server->stopping;
        if (unread_input) {
            m_version = 11;
        }
        const auto status = static_cast<unsigned>(response.status);
        if (!response.file.empty() && !head_only) {
            // The head goes out like any answer's; the file's bytes follow it (written()).
            auto& content = response.file.front();
            const auto offset = content.offset();
            const auto length = content.size();
            m_file.emplace(content.release(), offset, length);
            auto message =
                std::make_shared<http::response<http::empty_body>>(http::int_to_status(status), m_version);
            fill_fields(*message, response, keep_alive);
            message->content_length(length);
            return write(message, keep_alive, unread_input);
        }
        if (head_only) {
            auto message =
                std::make_shared<http::response<http::empty_body>>(http::int_to_status(status), m_version);
            fill_fields(*message, response, keep_alive);
            message->content_length(response.content_size());
            return write(message, keep_alive, unread_input);
        }
        if (response.shared_body) {
            if constexpr (!tls_files) {
                if (write_answer_head(m_head, m_version, static_cast<int>(status), response.headers,
                                      response.content_type, keep_alive, response.shared_body->size())) {
                    return write_kept(std::move(response.shared_body), keep_alive, unread_input);
                }
            }
            // The message points into the shared bytes, which it keeps alive.
            struct Shared {
                std::shared_ptr<const std::string> bytes;
                http::response<http::span_body<const char>> message;
            };
            auto shared = std::make_shared<Shared>();
            shared->bytes = std::move(response.shared_body);
            auto& message = shared->message;
            message.version(m_version);
            fill_fields(message, response, keep_alive);
            message.body() = {shared->bytes->data(), shared->bytes->size()};
            message.content_length(shared->bytes->size());
            return write(std::shared_ptr<http::response<http::span_body<const char>>>(shared, &message),
                         keep_alive, unread_input);
        }
        auto message =
            std::make_shared<http::response<http::string_body>>(http::int_to_status(status), m_version);
        fill_fields(*message, response, keep_alive);
        message->body() = std::move(response.body);
        message->prepare_payload();
        if (response.status == 204 || response.status == 304) {
            message->erase(http::field::content_length);
        }
        write(message, keep_alive, unread_input);
    }

    template <class Message>
    static void fill_fields(Message& message, const Response& response, bool keep_alive) {
        message.result(static_cast<unsigned>(response.status));
        for (const auto& field : response.headers) {
            message.insert(field.name, field.value);
        }
        if (!response.content_type.empty()) {
            message.set(http::field::content_type, response.content_type);
        }
        message.keep_alive(keep_alive);
    }

    // Writes piece by piece, each with its own deadline, so a large release file goes out
    // as long as the client keeps reading, and a client that stops reading is let go.
    template <class Body>
    void write(std::shared_ptr<http::response<Body>> message, bool keep_alive, bool unread_input) {
        auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
        if constexpr (!tls_files) {
            // A small answer fits the socket's send buffer: written here at once, it needs no
            // asynchronous write. Only with nothing pipelined behind it, so the next request
            // is read asynchronously and answers never nest. What does not fit goes on below.
            if (m_buffer.size() == 0) {
                auto& socket = lowest().socket();
                error_code error;
                http::write_some(socket, *serializer, error);
                if (!error && serializer->is_done()) {
                    return written(keep_alive, unread_input);
                }
                if (error && error != net::error::would_block) {
                    return close_now();
                }
            }
        }
        write_some(std::move(message), std::move(serializer), keep_alive, unread_input);
    }

    // The head and the kept bytes in one write when they fit the socket's buffer (the usual
    // case), else what is left under the write deadline, piece by piece.
    void write_kept(std::shared_ptr<const std::string> bytes, bool keep_alive, bool unread_input) {
        std::size_t sent = 0;
        if (m_buffer.size() == 0) { // as in write(): nothing pipelined behind it
            error_code error;
            sent = lowest().socket().write_some(kept_buffers(*bytes), error);
            if (error && error != net::error::would_block) {
                return close_now();
            }
            if (sent == m_head.size() + bytes->size()) {
                return written(keep_alive, unread_input);
            }
        }
        write_kept_rest(std::move(bytes), sent, keep_alive, unread_input);
    }

    std::array<net::const_buffer, 2> kept_buffers(const std::string& bytes) const {
        return {net::buffer(m_head), net::buffer(bytes)};
    }

    void write_kept_rest(std::shared_ptr<const std::string> bytes, std::size_t sent, bool keep_alive,
                         bool unread_input) {
        beast::buffers_suffix<std::array<net::const_buffer, 2>> rest(kept_buffers(*bytes));
        rest.consume(sent);
        lowest().expires_after(m_server->limits.write_timeout);
        m_stream.async_write_some(rest, [self = this->shared_from_this(), bytes, sent, keep_alive,
                                         unread_input](error_code error, std::size_t written_now) mutable {
            if (error) {
                return self->close_now();
            }
            sent += written_now;
            if (sent < self->m_head.size() + bytes->size()) {
                return self->write_kept_rest(std::move(bytes), sent, keep_alive, unread_input);
            }
            self->written(keep_alive, unread_input);
        });
    }

    // The answer is out (its head, when a file follows): the next request, or the end of the
    // connection.
    void written(bool keep_alive, bool unread_input) {
        if (m_file) {
            return send_file(keep_alive, unread_input);
        }
        m_answering = false;
        if (keep_alive && !m_shutting && !m_server->stopping) {
            return wait_for_request();
        }
        close_gracefully(unread_input);
    }

    template <class Body>
    void write_some(std::shared_ptr<http::response<Body>> message,
                    std::shared_ptr<http::response_serializer<Body>> serializer, bool keep_alive,
                    bool unread_input) {
        lowest().expires_after(m_server->limits.write_timeout);
        http::async_write_some(m_stream, *serializer,
                               [self = this->shared_from_this(), message, serializer, keep_alive,
                                unread_input](error_code error, std::size_t) {
                                   if (error) {
                                       return self->close_now();
                                   }
                                   if (!serializer->is_done()) {
                                       return self->write_some(message, serializer, keep_alive, unread_input);
                                   }
                                   self->written(keep_alive, unread_input);
                               });
    }

    // The file's bytes, by this connection's loop. Plain TCP: sendfile in large pieces until
    // the socket's buffer is full, then a wait for room under the write deadline. TLS: large
    // reads, written a record at a time, each write under the deadline. Either way a download
    // holds at most one piece of memory, whatever the file's size, and gives its loop back to
    // the other connections after each turn.
    void send_file(bool keep_alive, bool unread_input) {
        if (m_file->remaining() == 0 && m_piece_left.size() == 0) {
            m_file.reset();
            m_piece = {};
            return written(keep_alive, unread_input);
        }
        if constexpr (!tls_files) {
            auto& socket = lowest().socket();
            error_code error;
            std::size_t this_turn = 0;
            while (!error && m_file->remaining() > 0 && this_turn < file_turn_bytes) {
                this_turn += m_file->send_to(socket.native_handle(), file_piece_bytes, error);
            }
            if (error == net::error::would_block) {
                return wait_for_room(keep_alive, unread_input);
            }
            if (error) {
                return close_now();
            }
            // A turn's worth sent (or all of it): the loop's other connections go first.
            net::post(m_stream.get_executor(), [self = this->shared_from_this(), keep_alive, unread_input] {
                self->send_file(keep_alive, unread_input);
            });
        } else {
            if (m_piece_left.size() == 0) {
                m_piece.resize(tls_piece_bytes);
                error_code error;
                const auto got = m_file->read(m_piece.data(), m_piece.size(), error);
                if (error) {
                    return close_now();
                }
                m_piece_left = net::buffer(m_piece.data(), got);
            }
            lowest().expires_after(m_server->limits.write_timeout);
            m_stream.async_write_some(m_piece_left, [self = this->shared_from_this(), keep_alive,
                                                     unread_input](error_code error, std::size_t bytes) {
                if (error) {
                    return self->close_now();
                }
                self->m_piece_left += bytes;
                self->send_file(keep_alive, unread_input);
            });
        }
    }

    // A client that reads no more for the write deadline is let go.
    void wait_for_room(bool keep_alive, bool unread_input) {
        const auto round = ++m_wait_round;
        m_write_deadline.expires_after(m_server->limits.write_timeout);
        m_write_deadline.async_wait([self = this->shared_from_this(), round](error_code error) {
            if (!error && round == self->m_wait_round) {
                self->close_now();
            }
        });
        lowest().socket().async_wait(tcp::socket::wait_write, [self = this->shared_from_this(), keep_alive,
                                                               unread_input](error_code error) {
            ++self->m_wait_round;
            self->m_write_deadline.cancel();
            if (error) {
                return self->close_now();
            }
            self->send_file(keep_alive, unread_input);
        });
    }

    void close_gracefully(bool unread_input) {
        if constexpr (tls_files) {
            (void)unread_input;
            lowest().expires_after(linger_time);
            m_stream.async_shutdown([self = this->shared_from_this()](error_code) { self->close_now(); });
        } else {
            error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            if (!unread_input) {
                return close_now();
            }
            m_lingered = 0;
            lowest().expires_after(linger_time);
            linger();
        }
    }

    // Reads and drops what the client still sends, until it closes, for a little while.
    void linger() {
        m_stream.async_read_some(net::buffer(m_scratch),
                                 [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                                     self->m_lingered += bytes;
                                     if (error || self->m_lingered >= linger_bytes) {
                                         return self->close_now();
                                     }
                                     self->linger();
                                 });
    }

    void close_now() {
        m_write_deadline.cancel();
        m_idle_deadline.cancel();
        error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    std::shared_ptr<HttpServer::Impl> m_server;
    net::io_context& m_loop; // the one loop that runs this connection
    std::shared_ptr<void> m_slot;
    std::string m_address;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::uint64_t m_id = 0;
    unsigned m_version = 11;
    bool m_answering = false;
    bool m_shutting = false;
    std::size_t m_lingered = 0;
    std::array<char, 16 * 1024> m_scratch{};
    std::optional<RangedFile> m_file;           // the file of the answer under way, if any
    std::vector<char> m_piece;                  // TLS: the piece of it being encrypted
    net::const_buffer m_piece_left;             // what of that piece is still to write
    net::steady_timer m_write_deadline{m_loop}; // plain TCP: the wait for room in the socket
    std::uint64_t m_wait_round = 0;
    std::string m_head; // plain TCP: the head of a kept answer, reused from one to the next
    // Plain TCP: the idle wait's deadline, and the one timer that watches it.
    std::chrono::steady_clock::time_point m_idle_until{};
    net::steady_timer m_idle_deadline{m_loop};
    bool m_idle = false;
    bool m_idle_watched = false;
};

} // namespace

void start_session(std::shared_ptr<HttpServer::Impl> server, net::io_context& loop,
                   std::shared_ptr<void> slot, std::string address, tcp::socket socket) {
    if (server->stopping) {
        return; // accepted just before the stop: closed unread, so nothing outlives the loops
    }
    if (server->tls) {
        auto& tls = *server->tls;
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            std::move(server), loop, std::move(slot), std::move(address), std::move(socket), tls)
            ->start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(std::move(server), loop, std::move(slot),
                                                     std::move(address), std::move(socket))
            ->start();
    }
}

} // namespace brambledock::store
