#include "host/gtk/activation.h"

#include "config.h"

#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace belmora::host::gtk {
namespace {

constexpr std::string_view kPresentRequest = "present";
constexpr std::string_view kPresentedReply = "presented";
constexpr std::string_view kNoWindowReply = "no window";
constexpr guint kTimeoutSeconds = 5;
constexpr std::size_t kMaxStartupIdBytes = 256;
constexpr std::size_t kProfileDigestCharacters = 16;

// A folder that only this user can enter: a folder (not a link) of the user's, closed to
// everyone else.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

// Where the sockets live: the user's runtime folder when it is private as it should be,
// else a folder of the program's own in the system's temporary folder, made private.
std::filesystem::path socketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute() && isPrivateFolder(runtime)) {
        return runtime;
    }
    const std::filesystem::path own = std::filesystem::path(g_get_tmp_dir()) /
                                      (std::string(kApplicationIdentifier) + "-" + std::to_string(::geteuid()));
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw std::runtime_error("cannot create the folder " + own.string() + ": " + std::strerror(error));
    }
    if (!isPrivateFolder(own)) throw std::runtime_error("the folder " + own.string() + " is not private to this user");
    return own;
}

// The socket of the profile: a file named after the program and a digest of the profile
// folder, so that each profile has its own and the address stays short.
std::filesystem::path socketFile(const std::filesystem::path& profileFolder) {
    const GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, profileFolder.c_str(), -1));
    const std::string name =
        std::string(kApplicationIdentifier) + "-" + std::string(digest.get(), kProfileDigestCharacters) + ".socket";
    std::filesystem::path file = socketFolder() / name;
    if (file.native().size() >= sizeof(sockaddr_un::sun_path)) {
        throw std::runtime_error("the socket address " + file.string() + " is too long");
    }
    return file;
}

// Whether the other end of the connection runs as this user (SO_PEERCRED).
bool peerIsThisUser(GSocket* socket) {
    const GObjectPtr<GCredentials> credentials(g_socket_get_credentials(socket, nullptr));
    return credentials && g_credentials_get_unix_user(credentials.get(), nullptr) == ::geteuid();
}

// A startup notification id as passed on: printable ASCII without spaces, bounded in
// length; anything else is dropped.
std::string usableStartupId(std::string_view id) {
    if (id.size() > kMaxStartupIdBytes) return {};
    for (const char c : id) {
        if (c <= ' ' || c > '~') return {};
    }
    return std::string(id);
}

}  // namespace

struct ActivationListener::Request {
    ActivationListener* listener = nullptr;  // outlives the request: its destructor cancels the reads
    GObjectPtr<GSocketConnection> connection;
    std::array<char, kMaxStartupIdBytes + 64> buffer{};
    std::size_t filled = 0;
};

ActivationListener::ActivationListener(const std::filesystem::path& profileFolder, PresentWindow present)
    : service_(g_socket_service_new()), cancellable_(g_cancellable_new()), present_(std::move(present)) {
    const std::filesystem::path file = socketFile(profileFolder);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // left by an instance that did not end normally
    const GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(file.c_str()));
    ErrorHolder error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, error.out())) {
        throw std::runtime_error("cannot listen on " + file.string() + ": " + error.message());
    }
    socketFile_ = file;
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(onIncoming), this);
    g_socket_service_start(service_.get());
}

ActivationListener::~ActivationListener() {
    g_cancellable_cancel(cancellable_.get());
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    std::error_code ignored;
    std::filesystem::remove(socketFile_, ignored);
}

gboolean ActivationListener::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    // Only the user's own programs may raise the window or hand it a startup id.
    if (!peerIsThisUser(g_socket_connection_get_socket(connection))) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    auto request = std::make_unique<Request>();
    request->listener = static_cast<ActivationListener*>(self);
    request->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
    // A peer that connects and then says nothing does not hold a request forever.
    g_socket_set_timeout(g_socket_connection_get_socket(connection), kTimeoutSeconds);
    readMore(std::move(request));
    return TRUE;
}

void ActivationListener::readMore(std::unique_ptr<Request> request) {
    Request& pending = *request;
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(pending.connection.get()));
    // The pending read owns the request until onRead takes it back.
    g_input_stream_read_async(input, pending.buffer.data() + pending.filled, pending.buffer.size() - pending.filled,
                              G_PRIORITY_DEFAULT, pending.listener->cancellable_.get(), onRead, request.release());
}

void ActivationListener::onRead(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    ErrorHolder error;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, error.out());
    if (count < 0) return;  // cancelled because the listener is gone, or the peer failed
    request->filled += static_cast<std::size_t>(count);
    const std::string_view text(request->buffer.data(), request->filled);
    if (count > 0 && text.find('\n') == std::string_view::npos && request->filled < request->buffer.size()) {
        readMore(std::move(request));
        return;
    }
    request->listener->answer(*request);
}

void ActivationListener::answer(Request& request) {
    std::string_view line(request.buffer.data(), request.filled);
    line = line.substr(0, line.find('\n'));
    std::string reply = "unknown request\n";
    if (line.starts_with(kPresentRequest)) {
        std::string_view rest = line.substr(kPresentRequest.size());
        if (rest.empty() || rest.front() == ' ') {
            if (!rest.empty()) rest.remove_prefix(1);
            reply = std::string(present_(usableStartupId(rest)) ? kPresentedReply : kNoWindowReply) + "\n";
        }
    }
    GIOStream* stream = G_IO_STREAM(request.connection.get());
    // A short answer on a local socket with a timeout: does not hold up the window.
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), reply.data(), reply.size(), nullptr, nullptr,
                              nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
}

bool requestPresentation(const std::filesystem::path& profileFolder, const std::string& startupId,
                         std::string& failure) {
    std::filesystem::path file;
    try {
        file = socketFile(profileFolder);
    } catch (const std::exception& error) {
        failure = error.what();
        return false;
    }
    const GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(file.c_str()));
    const GObjectPtr<GSocketClient> client(g_socket_client_new());
    g_socket_client_set_timeout(client.get(), kTimeoutSeconds);
    ErrorHolder error;
    const GObjectPtr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, error.out()));
    if (!connection) {
        failure = "cannot connect to " + file.string() + ": " + error.message();
        return false;
    }
    if (!peerIsThisUser(g_socket_connection_get_socket(connection.get()))) {
        failure = "the socket " + file.string() + " belongs to another user";
        return false;
    }
    GIOStream* stream = G_IO_STREAM(connection.get());
    const std::string id = usableStartupId(startupId);
    const std::string request = std::string(kPresentRequest) + (id.empty() ? "" : " " + id) + "\n";
    if (!g_output_stream_write_all(g_io_stream_get_output_stream(stream), request.data(), request.size(), nullptr,
                                   nullptr, error.out())) {
        failure = "cannot send the request to " + file.string() + ": " + error.message();
        return false;
    }
    std::array<char, 64> buffer{};
    std::size_t filled = 0;
    GInputStream* input = g_io_stream_get_input_stream(stream);
    while (filled < buffer.size()) {
        const gssize count =
            g_input_stream_read(input, buffer.data() + filled, buffer.size() - filled, nullptr, error.out());
        if (count < 0) {
            failure = "no answer from " + file.string() + ": " + error.message();
            return false;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
        if (std::string_view(buffer.data(), filled).find('\n') != std::string_view::npos) break;
    }
    std::string_view reply(buffer.data(), filled);
    reply = reply.substr(0, reply.find('\n'));
    if (reply == kPresentedReply) return true;
    failure = reply == kNoWindowReply ? "the running program is closing its window"
                                      : "unexpected answer from " + file.string() + ": \"" + std::string(reply) + "\"";
    return false;
}

}  // namespace belmora::host::gtk
