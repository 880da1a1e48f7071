#define __USE_MINGW_ANSI_STDIO 1
#include "probe/panel_server.h"

#include <winsock2.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <list>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "probe/output.h"
#include "probe/panel_assets.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

/* The most a request may hold, and how long a client may take to send it. */
constexpr size_t HEADER_LIMIT = 8192, BODY_LIMIT = 16384;
constexpr int REQUEST_SECONDS = 30;
constexpr int MAX_SESSIONS = 64;

/* The page's files by their address, with their types. */
struct Route {
    const char *target, *file, *type;
};
constexpr Route ROUTES[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/panel.css", "panel.css", "text/css; charset=utf-8"},
    {"/panel.js", "panel.js", "text/javascript; charset=utf-8"},
    {"/plot.js", "plot.js", "text/javascript; charset=utf-8"},
};

std::string_view asset(const char *file)
{
    for (int i = 0; i < PANEL_ASSET_COUNT; i++)
        if (!strcmp(PANEL_ASSETS[i].name, file))
            return {(const char *)PANEL_ASSETS[i].data, PANEL_ASSETS[i].size};
    return {};
}

/* a and b alike, in a time that does not tell where they differ. */
bool same_secret(std::string_view a, std::string_view b)
{
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

/* The value of a parameter of a query ("token=...&x=1"), "" when absent. */
std::string_view query_value(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key &&
            pair[key.size()] == '=')
            return pair.substr(key.size() + 1);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

class Server;

/* One connection: requests read one after the other, each answered
   before the next is read; or, from a request for /events on, a stream of
   events. */
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket s, Server &server) : stream_(std::move(s)), server_(server) {}
    ~Session();
    void start() { read(); }
    /* An event of the stream, unless the last one is still being written
       (a slow reader misses states, it never piles them up). */
    void push(const std::shared_ptr<const std::string> &chunk);
    bool streaming() const { return streaming_; }

  private:
    void read();
    void on_read(beast::error_code ec);
    void handle();
    void answer(http::status status, std::string body, const char *type, bool close = false);
    void refuse(http::status status, const std::string &why, bool close = false);
    void start_stream();
    void on_write(bool close, beast::error_code ec);
    void drain();

    beast::tcp_stream stream_;
    Server &server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    http::response<http::empty_body> stream_head_;
    std::optional<http::response_serializer<http::empty_body>> stream_serializer_;
    std::shared_ptr<const std::string> chunk_; /* the event being written */
    bool streaming_ = false, writing_ = false;
};

class Server {
  public:
    Server(PanelModel &model, const std::string &token) : model_(model), token_(token) {}

    /* Binds 127.0.0.1:port, or ends the probe naming the port. */
    uint16_t listen(uint16_t port);
    void run(const std::string &address, const std::string &about);
    void stop() { ioc_.stop(); }

    PanelModel &model() { return model_; }
    const std::string &token() const { return token_; }
    uint16_t port() const { return port_; }
    int sessions = 0;
    std::list<std::shared_ptr<Session>> listeners; /* of /events, held until a write fails */
    /* The state as the last tick left it, an event ready to send. */
    std::shared_ptr<const std::string> event;

  private:
    void accept();
    void tick();

    net::io_context ioc_{1};
    tcp::acceptor acceptor_{ioc_};
    net::steady_timer timer_{ioc_};
    PanelModel &model_;
    std::string token_;
    uint16_t port_ = 0;
};

Session::~Session() { server_.sessions--; }

void Session::read()
{
    parser_.emplace();
    parser_->header_limit(HEADER_LIMIT);
    parser_->body_limit(BODY_LIMIT);
    stream_.expires_after(std::chrono::seconds(REQUEST_SECONDS));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
}

void Session::on_read(beast::error_code ec)
{
    if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
        ec == beast::error::timeout || ec == net::error::connection_reset || ec == net::error::eof)
        return;
    if (ec == http::error::body_limit)
        return refuse(http::status::payload_too_large,
                      "the request's body is larger than " + std::to_string(BODY_LIMIT) + " bytes",
                      true);
    if (ec == http::error::header_limit)
        return refuse(
            http::status::request_header_fields_too_large,
            "the request's header is larger than " + std::to_string(HEADER_LIMIT) + " bytes", true);
    if (ec)
        return refuse(http::status::bad_request, "a malformed request: " + ec.message(), true);
    handle();
}

/* Each check in turn; the first that fails answers. */
void Session::handle()
{
    const auto &req = parser_->get();
    std::string port = std::to_string(server_.port());

    /* The Host a browser sends names the address it was given: a name
       that some DNS turns into 127.0.0.1 does not pass. */
    std::string_view host = req[http::field::host];
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return refuse(http::status::forbidden,
                      "the Host header must be 127.0.0.1:" + port + " or localhost:" + port);

    /* A browser says where a request comes from on every request it
       makes from another page's script (Origin), and in the fetch
       metadata of every request. */
    std::string_view origin = req[http::field::origin];
    if (req.count(http::field::origin) && origin != "http://127.0.0.1:" + port &&
        origin != "http://localhost:" + port)
        return refuse(http::status::forbidden,
                      "a request from another origin (" + std::string(origin) + ")");
    std::string_view site = req["Sec-Fetch-Site"];
    if (site == "cross-site" || site == "same-site")
        return refuse(http::status::forbidden, "a request from another site");

    std::string_view target = req.target();
    size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);

    if (req.method() == http::verb::post) {
        if (path != "/command")
            return refuse(http::status::method_not_allowed, "only /command takes a POST");
        std::string_view type = req[http::field::content_type];
        if (type.substr(0, type.find(';')) != "application/json")
            return refuse(http::status::unsupported_media_type,
                          "a command is a JSON object (Content-Type: application/json)");
        json body = json::parse(req.body(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return refuse(http::status::bad_request, "the body is not a JSON object");
        auto token = body.find("token");
        if (token == body.end() || !token->is_string() ||
            !same_secret(token->get_ref<const std::string &>(), server_.token()))
            return refuse(http::status::forbidden,
                          "a command carries the panel's token in its body");
        server_.model().command(body, [self = shared_from_this()](PanelAnswer a) {
            self->answer((http::status)a.status, a.body.dump(), "application/json");
        });
        return;
    }
    if (req.method() != http::verb::get)
        return refuse(http::status::method_not_allowed, "only GET, and POST for /command");
    if (!same_secret(query_value(query, "token"), server_.token()))
        return refuse(http::status::forbidden,
                      "the address lacks the panel's token (?token=..., as the probe printed it)");
    if (path == "/events")
        return start_stream();
    if (path == "/state")
        return answer(http::status::ok, server_.model().state().dump(), "application/json");
    for (const Route &r : ROUTES)
        if (path == r.target) {
            std::string body(asset(r.file));
            if (r.target[1] == 0) /* the page: the token for its own requests */
                for (size_t at; (at = body.find("@TOKEN@")) != std::string::npos;)
                    body.replace(at, 7, server_.token());
            return answer(http::status::ok, std::move(body), r.type);
        }
    refuse(http::status::not_found, "no such page: " + std::string(path));
}

/* What every answer carries: nothing kept, nothing guessed, nothing
   framed, no address sent on, and for the page nothing from elsewhere. */
template <class Body> void secure(http::response<Body> &res)
{
    res.set(http::field::server, "fantomio-probe panel");
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("X-Frame-Options", "DENY");
    res.set("Referrer-Policy", "no-referrer");
    res.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
            "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

void Session::answer(http::status status, std::string body, const char *type, bool close)
{
    const auto &req = parser_->get();
    response_ = {};
    response_.result(status);
    response_.version(req.version() ? req.version() : 11);
    response_.set(http::field::content_type, type);
    secure(response_);
    response_.body() = std::move(body);
    response_.keep_alive(!close && req.keep_alive());
    response_.prepare_payload();
    bool eof = response_.need_eof();
    http::async_write(stream_, response_,
                      [self = shared_from_this(), eof](beast::error_code ec, size_t) {
                          self->on_write(eof, ec);
                      });
}

void Session::refuse(http::status status, const std::string &why, bool close)
{
    answer(status, json{{"error", why}}.dump(), "application/json", close);
}

void Session::on_write(bool close, beast::error_code ec)
{
    if (ec)
        return;
    if (!close)
        return read();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
}

/* What a refused client still sends is read and dropped until it stops:
   a socket closed with bytes unread would reset the connection, and the
   client could lose the answer it is owed. */
void Session::drain()
{
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                                if (!ec)
                                    self->drain();
                            });
}

void Session::start_stream()
{
    stream_head_ = {};
    stream_head_.result(http::status::ok);
    stream_head_.version(11);
    stream_head_.set(http::field::content_type, "text/event-stream");
    secure(stream_head_);
    stream_head_.chunked(true);
    stream_serializer_.emplace(stream_head_);
    stream_.expires_never();
    writing_ = true;
    http::async_write_header(stream_, *stream_serializer_,
                             [self = shared_from_this()](beast::error_code ec, size_t) {
                                 self->writing_ = false;
                                 if (ec)
                                     return;
                                 self->streaming_ = true;
                                 self->server_.listeners.push_back(self);
                                 if (self->server_.event)
                                     self->push(self->server_.event);
                             });
}

void Session::push(const std::shared_ptr<const std::string> &chunk)
{
    if (writing_ || !streaming_)
        return;
    writing_ = true;
    chunk_ = chunk;
    net::async_write(stream_.socket(), http::make_chunk(net::buffer(*chunk_)),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                         self->writing_ = false;
                         if (ec)
                             self->streaming_ = false;
                     });
}

uint16_t Server::listen(uint16_t port)
{
    tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), port);
    beast::error_code ec;
    acceptor_.open(at.protocol(), ec);
    if (!ec) {
        /* The port to this panel alone: no other socket may bind it while
           the panel listens, nor this one take a port in use. */
        BOOL yes = TRUE;
        setsockopt(acceptor_.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char *)&yes,
                   sizeof yes);
        acceptor_.bind(at, ec);
    }
    if (!ec)
        acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        fail_with(EXIT_FAILED, "panel: cannot listen on 127.0.0.1 port %u: %s", port,
                  ec == net::error::address_in_use || ec == net::error::access_denied
                      ? "the port is in use"
                      : ec.message().c_str());
    port_ = acceptor_.local_endpoint().port();
    return port_;
}

void Server::accept()
{
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
        if (!ec && sessions < MAX_SESSIONS) {
            sessions++;
            std::make_shared<Session>(std::move(s), *this)->start();
        }
        accept();
    });
}

void Server::tick()
{
    model_.tick();
    event = std::make_shared<const std::string>("data: " + model_.state().dump() + "\n\n");
    for (auto it = listeners.begin(); it != listeners.end();) {
        if (!(*it)->streaming()) {
            it = listeners.erase(it);
            continue;
        }
        (*it)->push(event);
        ++it;
    }
    timer_.expires_at(timer_.expiry() + std::chrono::milliseconds(TICK_MS));
    timer_.async_wait([this](beast::error_code ec) {
        if (!ec)
            tick();
    });
}

Server *g_server;

BOOL WINAPI on_console(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    g_server->stop();
    return TRUE;
}

void Server::run(const std::string &address, const std::string &about)
{
    model_.tick();
    event = std::make_shared<const std::string>("data: " + model_.state().dump() + "\n\n");
    g_server = this;
    SetConsoleCtrlHandler(on_console, TRUE);
    put("%s\n%s\n", address.c_str(), about.c_str());
    flush_out();
    accept();
    timer_.expires_after(std::chrono::milliseconds(TICK_MS));
    timer_.async_wait([this](beast::error_code ec) {
        if (!ec)
            tick();
    });
    ioc_.run();
}

}   // namespace

void serve_panel(PanelModel &model, uint16_t port, const std::string &token,
                 const std::string &about)
{
    Server server(model, token);
    port = server.listen(port);
    char address[128];
    snprintf(address, sizeof address, "http://127.0.0.1:%u/?token=%s", port, token.c_str());
    server.run(address, about);
}
