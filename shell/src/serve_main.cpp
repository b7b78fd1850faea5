// belmora-serve [--port N]: serves the asset table over HTTP on 127.0.0.1 through the
// same request handling as the desktop window, so that ordinary browsers (and the
// browser tests) see exactly the window's bytes, content types and policies.
#include "assets/asset_catalog.h"
#include "config.h"
#include "glib_ownership.h"
#include "serving/request_handler.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <charconv>
#include <csignal>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

using belmora::ErrorHolder;
using belmora::GObjectPtr;
using belmora::MainLoopPtr;

constexpr int kListenBacklog = 512;

void freeUriList(GSList* uris) {
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}
using UriListPtr = belmora::Owned<GSList, freeUriList>;

std::optional<guint> parsePort(int argc, char** argv) {
    guint port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "--port" || i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
        if (error != std::errc() || end != value.data() + value.size() || port > 65535) return std::nullopt;
    }
    return port;
}

void answerRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer userData) {
    const auto& handler = *static_cast<const belmora::serving::RequestHandler*>(userData);
    const std::string_view method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") {
        soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", "GET, HEAD");
        return;
    }
    // Ranges are not served: without the header the whole body is answered (200).
    soup_message_headers_remove(soup_server_message_get_request_headers(message), "Range");
    const belmora::serving::Response response = handler.handle(g_uri_get_path(soup_server_message_get_uri(message)));
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // One request per connection: the server then never keeps a connection that the
    // client has closed.
    soup_message_headers_replace(headers, "Connection", "close");
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                     response.body.size());
}

// Listens on 127.0.0.1:port with a backlog deep enough for a burst of connections (the
// server's own listener keeps the system's small default).
bool listenOnLoopback(SoupServer* server, guint port, GError** error) {
    const GObjectPtr<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error));
    if (!socket) return false;
    const GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    const GObjectPtr<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), static_cast<guint16>(port)));
    g_socket_set_listen_backlog(socket.get(), kListenBacklog);
    return g_socket_bind(socket.get(), address.get(), TRUE, error) && g_socket_listen(socket.get(), error) &&
           soup_server_listen_socket(server, socket.get(), static_cast<SoupServerListenOptions>(0), error);
}

gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<guint> port = parsePort(argc, argv);
    if (!port) {
        std::cerr << "usage: belmora-serve [--port N]   (N from 0 to 65535; 0 picks a free port)\n";
        return 2;
    }
    const belmora::serving::RequestHandler handler(belmora::assets::builtInCatalog(), belmora::kContentSecurityPolicy);
    const GObjectPtr<SoupServer> server(
        SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "belmora-serve", nullptr)));
    soup_server_add_handler(server.get(), nullptr, answerRequest,
                            const_cast<belmora::serving::RequestHandler*>(&handler), nullptr);

    ErrorHolder error;
    if (!listenOnLoopback(server.get(), *port, error.out())) {
        std::cerr << "belmora-serve: cannot listen on 127.0.0.1:" << *port << ": " << error.message() << '\n';
        return 1;
    }
    const UriListPtr uris(soup_server_get_uris(server.get()));
    if (!uris) {
        std::cerr << "belmora-serve: the server reports no address\n";
        return 1;
    }
    // Signals are taken over before the address is announced, so that a caller may
    // stop the server as soon as it has read the line.
    const MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    g_unix_signal_add(SIGTERM, quitLoop, loop.get());
    g_unix_signal_add(SIGINT, quitLoop, loop.get());
    std::cout << "http://127.0.0.1:" << g_uri_get_port(static_cast<GUri*>(uris->data)) << "/" << std::endl;
    g_main_loop_run(loop.get());
    return 0;
}
