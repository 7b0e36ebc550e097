/*
 * Serves HTTP over plain TCP or TLS on an io_context that several threads may run. An accepted
 * socket needs a counted slot, then becomes a Session on its own strand, looping through head,
 * body, handler and answer. Pending handlers own the Session; the registry holds weak pointers,
 * through which stop() reaches it. Construction binds the port, run() accepts and blocks, and
 * stop() ends accepting, gives answers time to finish and closes the rest. Counts and registry
 * share one mutex, while accepting and stopping are serialised on the control strand.
 */
#include "server/http_server.h"

#include "common/percent_decode.h"
#include "server/http_text.h"
#include "server/ranged_file.h"
#include "server/store_error.h"

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brambledock::store {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

// Bytes read, and at most how long, to drain a request we answered without reading all of
// it, so the client reads our answer instead of a reset.
constexpr std::size_t linger_bytes = std::size_t{256} * 1024;
constexpr std::chrono::seconds linger_time{1};
// How long stop() lets answers under way finish before it closes every connection.
constexpr std::chrono::seconds stop_grace{5};
// File descriptors kept for the database, release files and the listening socket.
constexpr rlim_t reserved_descriptors = 64;

// Names are compared exactly, so "post" does not count. on_head() answers 411 to these methods
// when they come without a Content-Length; for others, such as DELETE, a missing length just means
// there is no body.
bool is_body_method(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

// The refusal status for a failed read of the request head or body; 0: just close (the
// client went away, or let a deadline pass).
int refusal_for(const error_code& error) {
    if (error == http::error::header_limit) {
        return 431;
    }
    if (error == http::error::body_limit) {
        return 413;
    }
    // Comparing category addresses separates parser errors from socket errors and timeouts: a bad
    // target gives 400, a connection reset 0. The two excluded codes also come from the parser,
    // but mean that the client closed between messages or within one.
    const bool malformed = &error.category() == &http::make_error_code(http::error::bad_method).category() &&
                           error != http::error::end_of_stream && error != http::error::partial_message;
    return malformed ? 400 : 0; // bad method, target, field, conflicting Content-Length...
}

// Room for `wanted` open connections: raises the soft descriptor limit towards the hard one.
int fit_descriptor_limit(int wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return wanted;
    }
    // For 1000 wanted connections the process needs 1064 descriptors. With a soft limit of 256 and
    // a hard one of 512, the soft limit rises to 512 and the result is 512 - 64 = 448.
    const auto needed = static_cast<rlim_t>(wanted) + reserved_descriptors;
    if (limit.rlim_cur < needed && limit.rlim_cur != RLIM_INFINITY) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    // The limit was read back after the change, so if setrlimit was refused, the old value decides
    // here.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
        return wanted;
    }
    // The floor of 128 keeps the unsigned subtraction from wrapping when the limit is below the 64
    // reserved descriptors.
    return static_cast<int>(std::max<rlim_t>(limit.rlim_cur, 2 * reserved_descriptors) -
                            reserved_descriptors);
}

} // namespace

// One open connection, as the server's registry sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // Stop reading further requests; close once the answer under way (if any) is written.
    virtual void shut() = 0;
    // Close now.
    virtual void kill() = 0;
};

// The state behind HttpServer. Sessions, slots and queued handlers hold shared pointers to it, so
// it can outlive the HttpServer object. Handlers queued in its own io_context do so too, which is
// why the destructor has to drain them.
class HttpServer::Impl : public std::enable_shared_from_this<HttpServer::Impl> {
public:
    Impl(HttpLimits given_limits, int thread_count, Handler handler, Refuser refuser)
        : limits(given_limits), threads(std::max(thread_count, 1)), handle(std::move(handler)),
          refuse(std::move(refuser)), control(net::make_strand(io)), acceptor(control), retry_timer(control),
          grace_timer(control) {}

    void listen(const std::string& host, int port, const std::optional<TlsFiles>& tls);
    void accept();
    void on_accept(error_code error, tcp::socket socket);
    void stop();

    // A counted place for one connection of `key`; released by the returned token.
    std::shared_ptr<void> admit(const std::string& key);
    std::uint64_t enrol(const std::shared_ptr<Connection>& connection);
    void leave(std::uint64_t id);
    void end_grace_if_done();

    HttpLimits limits;
    int threads;
    Handler handle;
    Refuser refuse;
    // Declared before the strand, acceptor and timers built on it, so it is constructed before
    // them and destroyed after them.
    net::io_context io;
    // The listening socket and the timers of accepting and stopping live on this one strand.
    net::strand<net::io_context::executor_type> control;
    // Empty for plain HTTP; on_accept() chooses the Session type by it.
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    net::steady_timer retry_timer;
    net::steady_timer grace_timer;
    // Set by run() and not reset, so it says that run() has started, not that it is still going.
    std::atomic<bool> running{false};
    // Set before stop() reads the registry, and read by enrol() under the mutex. A new connection
    // is therefore either in the list stop() collects or is told to shut by enrol().
    std::atomic<bool> stopping{false};

    std::mutex mutex; // guards what follows
    // Open slots by client key. The values add up to `open`, and a key is removed when its count
    // returns to zero, so the map does not grow with clients that have left.
    std::unordered_map<std::string, int> per_address;
    int open = 0;
    std::uint64_t refused_over_total = 0;
    std::uint64_t refused_over_per_address = 0;
    std::uint64_t next_id = 0;
    // Weak, because a strong pointer would keep a finished Session from being destroyed, and its
    // destructor is what removes the entry.
    std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections;
};

namespace {

// One client connection over a plain or TLS stream. Its handlers run on the strand of its stream,
// which is why the fields carry no lock; shut() and kill() are called from elsewhere and dispatch
// to that strand.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool tls_files = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... Args>
    Session(std::shared_ptr<HttpServer::Impl> server, std::shared_ptr<void> slot, std::string address,
            Args&&... stream_arguments)
        : m_server(std::move(server)), m_slot(std::move(slot)), m_address(std::move(address)),
          m_stream(std::forward<Args>(stream_arguments)...) {}

    // Runs when the last pointer to the Session is dropped. The members follow in reverse order,
    // so the stream is closed before m_slot gives its place back, and m_server outlives both.
    ~Session() override { m_server->leave(m_id); }

    // Separate from the constructor, because shared_from_this() needs a shared pointer that
    // already owns the object. A TLS handshake runs under the head timeout.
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
            wait_for_request();
        }
    }

    // A connection that is idle or still reading has its pending operation cancelled, and the
    // error then closes it. While an answer is under way just the flag is set, and written() acts
    // on it.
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
        // shut() may have come when no operation was pending to cancel, so the flags are looked at
        // before a new read starts.
        if (m_shutting || m_server->stopping) {
            return close_gracefully(false);
        }
        // These bytes were read along with the previous request. Waiting for the socket first
        // could stall although the next request is already here.
        if (m_buffer.size() > 0) {
            return read_head(); // pipelined
        }
        // This limit covers the wait for the first bytes; if they hold only part of a head,
        // read_head() sets the head timeout for the rest.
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

    void read_head() {
        // A parser serves one message, so a new one is made for each request, with its limits set
        // before it parses anything.
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server->limits.max_head_bytes));
        m_parser->body_limit(m_server->limits.max_body_bytes);
        // Most heads arrive whole in one read: parsed here, they skip a round through the
        // executor and a timer. A partial head goes the asynchronous way, under its deadline.
        if (m_buffer.size() > 0) {
            error_code error;
            const auto used = m_parser->put(m_buffer.data(), error);
            m_buffer.consume(used);
            // With need_more the head is incomplete: what was consumed stays in the parser, the
            // remainder in m_buffer, and reading continues below. Any other error, or a complete
            // head, is settled at once.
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
            // For 431 the refuser gets the remote address alone; for other statuses it also gets
            // what was parsed of the head. The rest of the input stays unread, which rules out
            // keep-alive.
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
        // A request without a body, such as a plain GET or a POST with Content-Length: 0, is
        // complete with its head.
        if (m_parser->is_done()) {
            return dispatch();
        }
        // Such a client may hold its body back until it gets this interim answer. The 411 check
        // comes first, so a request it refuses is not invited to send its body.
        if (beast::iequals(message[http::field::expect], "100-continue")) {
            // Shared with the handler, because async_write refers to the message until it
            // completes.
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
        // One deadline for the whole body, however many reads it takes; arriving bytes do not
        // renew it.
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

    // Copies the fields out of the parser, so the Request stays valid after dispatch() resets it.
    // The query is cut off before decoding, so an encoded %3F does not end the path; without a '?'
    // find() gives npos and substr takes the whole target.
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

    // Runs the handler right here on an io_context thread, so a slow handler occupies one of the
    // server's threads until it returns.
    void dispatch() {
        Request request;
        request.remote_address = m_address;
        fill_head(request);
        request.body = std::move(m_parser->get().body());
        // Keep-alive and version are read now, since resetting the parser destroys the message
        // they come from.
        const bool keep_alive = m_parser->get().keep_alive();
        m_version = m_parser->get().version();
        m_parser.reset();
        m_answering = true;
        Response response;
        // A std::exception becomes a 500 for this request alone. The request was read to its end,
        // so the connection can still be kept for the next one.
        try {
            response = m_server->handle(request);
        } catch (const std::exception& error) {
            (void)std::fprintf(stderr, "brambledock-store: %s %s failed: %s\n", request.method.c_str(),
                               request.path.c_str(), error.what());
            response = m_server->refuse(request, 500);
        }
        answer(std::move(response), keep_alive, false, request.method == "HEAD");
    }

    // Picks the message type by what the response carries. head_only is tested before the
    // in-memory bodies, so a HEAD answer states the length from content_size() but sends no bytes.
    // The keep_alive worked out here goes into the header and, through write(), on to written().
    void answer(Response response, bool keep_alive, bool unread_input, bool head_only = false) {
        m_answering = true;
        keep_alive = keep_alive && !unread_input && !m_shutting && !m_server->stopping;
        // A refusal is answered before dispatch() has noted this request's version, and m_version
        // may still hold that of an earlier request, so HTTP/1.1 is used.
        if (unread_input) {
            m_version = 11;
        }
        const auto status = static_cast<unsigned>(response.status);
        if (!response.file.empty() && !head_only) {
            auto message = std::make_shared<http::response<http::basic_file_body<RangedFile>>>(
                http::int_to_status(status), m_version);
            fill_fields(*message, response, keep_alive);
            RangedFile file;
            const auto offset = response.file.front().offset();
            const auto length = response.file.front().size();
            file.assign(response.file.front().release(), offset, length);
            error_code error;
            message->body().reset(std::move(file), error);
            if (error) {
                return close_now();
            }
            message->content_length(response.file.front().size());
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
            // The message points into the shared bytes, which it keeps alive.
            struct Shared {
                std::shared_ptr<const std::string> bytes;
                http::response<http::span_body<const char>> message;
            };
            auto shared = std::make_shared<Shared>();
            shared->bytes = std::move(response.shared_body);
            auto& message = shared->message;
            // Must precede fill_fields(), where keep_alive() chooses the Connection field
            // according to the version.
            message.version(m_version);
            fill_fields(message, response, keep_alive);
            message.body() = {shared->bytes->data(), shared->bytes->size()};
            message.content_length(shared->bytes->size());
            // An aliasing shared_ptr: write() sees an ordinary message pointer, yet holding it
            // holds the whole Shared.
            return write(std::shared_ptr<http::response<http::span_body<const char>>>(shared, &message),
                         keep_alive, unread_input);
        }
        auto message =
            std::make_shared<http::response<http::string_body>>(http::int_to_status(status), m_version);
        fill_fields(*message, response, keep_alive);
        message->body() = std::move(response.body);
        message->prepare_payload();
        // Neither status carries a body. A 204 must not state a length, and Content-Length: 0 on a
        // 304 would describe the client's cached copy as empty.
        if (response.status == 204 || response.status == 304) {
            message->erase(http::field::content_length);
        }
        write(message, keep_alive, unread_input);
    }

    template <class Message>
    static void fill_fields(Message& message, const Response& response, bool keep_alive) {
        // The shared-body message is built without a status, so it gets it here; for the others
        // this repeats the value.
        message.result(static_cast<unsigned>(response.status));
        // insert() keeps repeated names, such as several Set-Cookie fields. The set() below
        // replaces instead, so content_type wins over a Content-Type given among the headers.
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
        // Remembers how much of the message is out, so the asynchronous path continues where a
        // direct write stopped. It refers to the message, so the handlers have to hold both.
        auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
        if constexpr (!tls_files) {
            // A small answer fits the socket's send buffer: written here at once, it needs no
            // asynchronous write. Only with nothing pipelined behind it, so the next request
            // is read asynchronously and answers never nest. What does not fit goes on below.
            if (m_buffer.size() == 0) {
                auto& socket = lowest().socket();
                error_code error;
                // In blocking mode a full send buffer would hold up this thread; now the write
                // reports would_block, which is no failure and leads to the asynchronous path.
                socket.non_blocking(true, error);
                if (!error) {
                    http::write_some(socket, *serializer, error);
                }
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

    // The answer is out: the next request, or the end of the connection.
    void written(bool keep_alive, bool unread_input) {
        // Cleared first, so a shut() from here on may cancel the next read. The flags are checked
        // again because they can change while the answer is being written, even after its header
        // has promised keep-alive.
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

    // Over TLS the closing exchange gets one second, and the socket is closed whatever its result.
    // On plain TCP the sending side ends first. If the request was fully read the socket closes at
    // once; otherwise input is drained, because closing with unread data can reset the connection
    // and cost the client the answer.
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
            // Set once for the whole drain. linger() does not renew it, so a client that trickles
            // bytes cannot prolong it.
            lowest().expires_after(linger_time);
            linger();
        }
    }

    // Reads and drops what the client still sends, until it closes, for a little while.
    void linger() {
        m_stream.async_read_some(net::buffer(m_scratch),
                                 [self = this->shared_from_this()](error_code error, std::size_t bytes) {
                                     self->m_lingered += bytes;
                                     // With the 16 KiB scratch buffer, 16 full reads reach the
                                     // limit of 256 KiB.
                                     if (error || self->m_lingered >= linger_bytes) {
                                         return self->close_now();
                                     }
                                     self->linger();
                                 });
    }

    // Closing makes a pending operation complete with an error, and its handler then lets go of
    // the Session. That handler may call this again, which does no harm because errors are
    // ignored.
    void close_now() {
        error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    std::shared_ptr<HttpServer::Impl> m_server;
    std::shared_ptr<void> m_slot;
    std::string m_address;
    Stream m_stream;
    // Holds bytes read but not yet parsed. It lives across requests, so pipelined input is not
    // lost when the parser is replaced.
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::uint64_t m_id = 0;
    // In Beast's notation, 10 * major + minor: 11 is HTTP/1.1 and 10 is HTTP/1.0.
    unsigned m_version = 11;
    // True from just before the handler runs, or from a refusal, until the answer is written. It
    // touches no lock, since shut() reads it on the same strand.
    bool m_answering = false;
    bool m_shutting = false;
    std::size_t m_lingered = 0;
    std::array<char, 16 * 1024> m_scratch{};
};

// Gives an empty string if the peer has already gone. An IPv4 client on an IPv6 socket appears
// with a mapped address, which is turned back into plain IPv4 so that the client has one spelling
// on either kind of socket.
std::string peer_address(const tcp::socket& socket) {
    error_code error;
    auto address = socket.remote_endpoint(error).address();
    if (error) {
        return {};
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

} // namespace

// Throws if a step fails, so a constructed HttpServer has its port bound. The connection limit is
// first fitted to the descriptors the process can have, and is at least 1.
void HttpServer::Impl::listen(const std::string& host, int port, const std::optional<TlsFiles>& tls_files) {
    limits.max_connections = fit_descriptor_limit(std::max(limits.max_connections, 1));
    if (tls_files) {
        tls.emplace(ssl::context::tls_server);
        // These options leave TLS 1.2 and later.
        tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        error_code error;
        tls->use_certificate_chain_file(tls_files->certificate.string(), error);
        if (!error) {
            tls->use_private_key_file(tls_files->key.string(), ssl::context::pem, error);
        }
        if (error) {
            throw StoreError::internal("cannot load the TLS certificate " + tls_files->certificate.string() +
                                       " or key " + tls_files->key.string() + ": " + error.message());
        }
    }
    error_code error;
    // make_address() parses numeric addresses and resolves no names, so "localhost" is translated
    // here and any other host name is an error.
    const auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, error);
    const auto fail = [&](const std::string& what) {
        throw StoreError::internal("cannot listen on " + host + ":" + std::to_string(port) + ": " + what);
    };
    if (error) {
        fail(error.message());
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), error);
    // Each further step runs only while there is no error, so the one reported at the end is the
    // first that occurred.
    if (!error) {
        acceptor.set_option(net::socket_base::reuse_address(true), error);
    }
    if (!error && address.is_v6()) {
        // Lets an IPv6 socket take IPv4 clients too; the option has to be set before bind().
        acceptor.set_option(net::ip::v6_only(false), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        fail(error.message());
    }
}

// Starts a single accept, and on_accept() starts the next. The new socket gets its own strand, so
// the handlers of one connection do not overlap while different connections can run in parallel.
void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(io),
                          [self = shared_from_this()](error_code error, tcp::socket socket) {
                              // Runs on `control`, the acceptor's strand.
                              self->on_accept(error, std::move(socket));
                          });
}

void HttpServer::Impl::on_accept(error_code error, tcp::socket socket) {
    // Returning without another accept() takes this work away from the io_context, which run()
    // needs in order to end.
    if (stopping || error == net::error::operation_aborted) {
        return;
    }
    if (error) {
        // Out of descriptors, most likely: wait a little rather than spin.
        retry_timer.expires_after(std::chrono::milliseconds(50));
        // stop() cancels this wait, and the error then ends accepting. If the wait had already
        // expired, accept() fails on the closed acceptor and on_accept() returns because of the
        // flag.
        retry_timer.async_wait([self = shared_from_this()](error_code waited) {
            if (!waited) {
                self->accept();
            }
        });
        return;
    }
    auto address = peer_address(socket);
    // The place is counted before a Session exists and moves into it, so it is held exactly as
    // long as the Session.
    if (auto slot = admit(client_key(address))) {
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (tls) {
            // The temporary pointer is gone after this statement; from then on the handlers
            // registered by start() keep the Session alive.
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                shared_from_this(), std::move(slot), std::move(address), std::move(socket), *tls)
                ->start();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(shared_from_this(), std::move(slot),
                                                         std::move(address), std::move(socket))
                ->start();
        }
    } else {
        error_code ignored;
        socket.close(ignored); // over the limits: closed before anything is read
    }
    accept();
}

namespace {

// A connection's place in the counts; given back when the connection ends.
class Slot {
public:
    Slot(std::shared_ptr<HttpServer::Impl> server, std::string key)
        : m_server(std::move(server)), m_key(std::move(key)) {}
    // A copy would give the same place back twice.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
        // The last reference may be dropped on any of the server's threads, so the counts are
        // changed under the lock that admit() takes.
        const std::lock_guard lock(m_server->mutex);
        if (--m_server->per_address[m_key] <= 0) {
            m_server->per_address.erase(m_key);
        }
        --m_server->open;
    }

private:
    std::shared_ptr<HttpServer::Impl> m_server;
    std::string m_key;
};

} // namespace

std::shared_ptr<void> HttpServer::Impl::admit(const std::string& key) {
    {
        const std::lock_guard lock(mutex);
        // For a new key this creates an entry with 0, which a refusal has to remove again.
        auto& count = per_address[key];
        if (open >= limits.max_connections || count >= limits.max_connections_per_address) {
            // The total is tested first: when both limits are reached, the refusal counts as one
            // over the total.
            ++(open >= limits.max_connections ? refused_over_total : refused_over_per_address);
            if (count == 0) {
                per_address.erase(key);
            }
            return nullptr;
        }
        ++count;
        ++open;
    }
    // A shared_ptr<void> made from a Slot still runs ~Slot, so the holder need not know the type.
    return std::make_shared<Slot>(shared_from_this(), key);
}

std::uint64_t HttpServer::Impl::enrol(const std::shared_ptr<Connection>& connection) {
    bool shut = false;
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(mutex);
        // Ids start at 1, so the initial m_id of 0 matches no entry.
        id = ++next_id;
        connections.emplace(id, connection);
        shut = stopping;
    }
    // Done after the lock is released, so nothing that shut() sets off runs while the mutex is
    // held.
    if (shut) {
        connection->shut();
    }
    return id;
}

void HttpServer::Impl::leave(std::uint64_t id) {
    const std::lock_guard lock(mutex);
    connections.erase(id);
    if (stopping && connections.empty()) {
        // Sessions can end on any of the server's threads, but the grace timer belongs to
        // `control`, so the check is posted there.
        net::post(control, [self = shared_from_this()] { self->end_grace_if_done(); });
    }
}

// On `control`: once every connection is gone, the grace timer has nothing left to wait for.
void HttpServer::Impl::end_grace_if_done() {
    const std::lock_guard lock(mutex);
    if (connections.empty()) {
        grace_timer.cancel();
    }
}

void HttpServer::Impl::stop() {
    // The first call gets through and later ones do nothing. The remaining work is posted because
    // the acceptor and timers must be used on their strand.
    if (stopping.exchange(true)) {
        return;
    }
    net::post(control, [self = shared_from_this()] {
        error_code ignored;
        self->acceptor.close(ignored);
        self->retry_timer.cancel();
        // Strong pointers are collected under the lock but used and released after it. Dropping
        // the last one under the lock would run ~Session, whose leave() takes the same mutex.
        std::vector<std::shared_ptr<Connection>> open_now;
        {
            const std::lock_guard lock(self->mutex);
            for (const auto& [id, connection] : self->connections) {
                if (auto alive = connection.lock()) {
                    open_now.push_back(std::move(alive));
                }
            }
        }
        // Without connections no grace timer is started, so the io_context can run out of work at
        // once.
        if (open_now.empty()) {
            return;
        }
        for (const auto& connection : open_now) {
            connection->shut();
        }
        // Answers under way get a few seconds; then every connection is closed.
        self->grace_timer.expires_after(stop_grace);
        self->grace_timer.async_wait([self](error_code error) {
            // Cancelled by end_grace_if_done(): no connection is left to close.
            if (error) {
                return;
            }
            std::vector<std::shared_ptr<Connection>> remaining;
            {
                const std::lock_guard lock(self->mutex);
                for (const auto& [id, connection] : self->connections) {
                    if (auto alive = connection.lock()) {
                        remaining.push_back(std::move(alive));
                    }
                }
            }
            for (const auto& connection : remaining) {
                connection->kill();
            }
        });
        self->end_grace_if_done(); // the last one may have gone meanwhile
    });
}

HttpServer::HttpServer(const std::string& host, int port, const std::optional<TlsFiles>& tls,
                       HttpLimits limits, int threads, Handler handle, Refuser refuse)
    : m_impl(std::make_shared<Impl>(limits, threads, std::move(handle), std::move(refuse))) {
    // The socket is listening from here on, so clients can already connect and wait in the backlog
    // until run() accepts them.
    m_impl->listen(host, port, tls);
}

HttpServer::~HttpServer() {
    stop();
    if (!m_impl->running) {
        m_impl->io.run(); // runs what stop() posted, so nothing queued keeps the state alive
    }
}

// The port actually bound, which matters when the server was given port 0 and the system chose
// one. After stop() has closed the acceptor the result is -1.
int HttpServer::port() const {
    error_code error;
    const auto endpoint = m_impl->acceptor.local_endpoint(error);
    return error ? -1 : endpoint.port();
}

ConnectionCounts HttpServer::counts() const {
    // One lock for the three values, so they belong to the same moment.
    const std::lock_guard lock(m_impl->mutex);
    return {m_impl->open, m_impl->refused_over_total, m_impl->refused_over_per_address};
}

// Blocks until the io_context has no work left, which takes a stop(). The first accept is queued
// beforehand, since io.run() would otherwise return at once. The calling thread counts as one:
// with 4 threads, 3 more are started.
void HttpServer::run() {
    m_impl->accept();
    m_impl->running = true;
    std::vector<std::thread> others;
    for (int i = 1; i < m_impl->threads; ++i) {
        others.emplace_back([impl = m_impl] { impl->io.run(); });
    }
    m_impl->io.run();
    for (auto& thread : others) {
        thread.join();
    }
}

// Polls until another thread has entered run() and queued the first accept. It does not return if
// run() is not called, and returns at once after a run() that has ended.
void HttpServer::wait_until_running() const {
    while (!m_impl->running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HttpServer::stop() {
    m_impl->stop();
}

} // namespace brambledock::store
