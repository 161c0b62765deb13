/*
 * Sends one command to sway over a Unix stream socket and judges the reply. runCommand opens a
 * connection for each call, then connects, writes a framed message, reads a framed reply and scans
 * its JSON text. The first step to fail ends the call with its message, and an empty optional
 * means success. The socket closes when runCommand returns, whichever way it does.
 */
#include "platform/linux/sway_ipc.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace clickvane::SwayIpc {

namespace {

constexpr std::string_view magic = "i3-ipc";
constexpr uint32_t runCommandType = 0;
// 6 bytes of magic plus two 4-byte integers make 14.
constexpr size_t headerSize = magic.size() + 2 * sizeof(uint32_t);
// A command's reply is a few dozen bytes; anything far larger is not sway talking.
constexpr uint32_t largestReply = 64 * 1024;

// Owns the descriptor. Copying is deleted because two owners would close the same descriptor
// twice.
class Socket {
  public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Reads errno, so it must run before another call can change it.
std::string systemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::optional<std::string> connectTo(const Socket& socket, const std::string& path,
                                     int timeoutMilliseconds) {
    if (socket.fd() < 0) return systemError("no socket");
    // 2500 ms becomes 2 s and 500000 µs. The limit applies to each blocking socket call, not to
    // the exchange as a whole, and 0 would mean no limit.
    const timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Refusing a path that fills sun_path keeps a zero byte behind it, since the address starts
    // zeroed and only the path's own bytes are copied.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return "no usable sway socket path (SWAYSOCK): \"" + path + "\"";
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return systemError("cannot reach sway at " + path);
    return std::nullopt;
}

// A stream socket may accept only part of the data, so each turn drops what was sent and offers
// the rest. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
// end the process.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

// Fills exactly `size` bytes, however many pieces they arrive in. A recv of 0 means the peer
// closed early and counts as failure; a size of 0 succeeds without reading.
bool receiveAll(int fd, char* into, size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, into, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= size_t(got);
    }
    return true;
}

// Integers are copied in host byte order, length before type. "workspace next" has 14 bytes, so
// its message is 14 + 14 = 28 bytes long.
std::string frame(uint32_t type, std::string_view payload) {
    std::string message(magic);
    const auto length = uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

/// The payload of the reply of `type`, or what went wrong.
std::optional<std::string> receiveReply(int fd, uint32_t type, std::string& payload) {
    std::array<char, headerSize> header{};
    if (!receiveAll(fd, header.data(), header.size())) return systemError("sway did not answer");
    if (std::string_view(header.data(), magic.size()) != magic) return "sway's answer is not IPC";
    uint32_t length = 0;
    uint32_t replyType = 0;
    // Copied rather than read through a cast pointer, because the integers sit at offsets 6 and
    // 10, which need not be aligned for uint32_t.
    std::memcpy(&length, header.data() + magic.size(), sizeof length);
    std::memcpy(&replyType, header.data() + magic.size() + sizeof length, sizeof replyType);
    // The length must be checked before the resize below, or a bogus header could ask for up to 4
    // GiB.
    if (replyType != type || length > largestReply) return "sway's answer is not to our command";
    payload.resize(length);
    if (!receiveAll(fd, payload.data(), length)) return systemError("sway's answer broke off");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> runCommand(const std::string& socketPath, std::string_view command,
                                      int timeoutMilliseconds) {
    const Socket socket;
    if (auto error = connectTo(socket, socketPath, timeoutMilliseconds)) return error;
    if (!sendAll(socket.fd(), frame(runCommandType, command)))
        return systemError("cannot write to sway");
    std::string reply;
    if (auto error = receiveReply(socket.fd(), runCommandType, reply)) return error;
    if (!allSucceeded(reply)) return "sway refused \"" + std::string(command) + "\": " + reply;
    return std::nullopt;
}

// Scans the text for each "success" key instead of parsing the JSON. For `[{"success": true},
// {"success": false}]` the first key sets `any` and the second returns false. A reply without the
// key gives false, so an empty answer doesn't pass as success.
bool allSucceeded(std::string_view reply) {
    constexpr std::string_view key = "\"success\"";
    bool any = false;
    for (size_t at = reply.find(key); at != std::string_view::npos; at = reply.find(key, at)) {
        at += key.size();
        // Steps over the colon and any JSON whitespace. If that reaches the end, substr yields an
        // empty view and the key counts as not true.
        while (at < reply.size() && (reply[at] == ' ' || reply[at] == ':' || reply[at] == '\n' ||
                                     reply[at] == '\t' || reply[at] == '\r'))
            ++at;
        if (!reply.substr(at).starts_with("true")) return false;
        any = true;
    }
    return any;
}

}  // namespace clickvane::SwayIpc
