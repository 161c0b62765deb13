/*
 * Runs the sway client against a small server on a real Unix socket, so the request bytes, the
 * reading of replies and the error texts are checked without a running sway. A test builds a reply
 * with framed(), gives it to a FakeSway and calls runCommand with that server's path; a thread in
 * the server collects the request and answers. A result of nullopt means success, and a failure
 * comes back as a text that the tests search for a telling phrase. The reply parser is also tested
 * directly, on plain strings.
 */
#include "platform/linux/sway_ipc.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace clickvane {
namespace {

// Puts the magic first, then length and type as 32-bit numbers in the machine's own byte order,
// then the payload. With the six bytes of "i3-ipc" the header takes 14 bytes, so "workspace next"
// makes a message of 28.
std::string framed(std::string_view magic, uint32_t type, std::string_view payload) {
    std::string message(magic);
    const auto length = uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

/// A sway that takes one connection, reads one message, sends `reply` as it is (nothing when
/// empty) and keeps the connection until the client hangs up.
class FakeSway {
  public:
    explicit FakeSway(std::string reply) : reply_(std::move(reply)) {
        char folder[] = "/tmp/clickvane-sway.XXXXXX";
        folder_ = ::mkdtemp(folder);
        path = folder_ + "/ipc.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed first, so that copying at most one byte less than the field's size leaves a
        // terminating null.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        // Started after listen(), so a client may connect as soon as the constructor returns: the
        // kernel queues it until accept().
        server_ = std::thread([this] { serve(); });
    }
    ~FakeSway() {
        // The thread ends when its client hangs up, so a test must connect once or this join waits
        // in accept(). After received() there is nothing left to join.
        if (server_.joinable()) server_.join();
        ::close(listener_);
        std::filesystem::remove_all(folder_);
    }

    /// The bytes the client sent, once it has hung up.
    std::string received() {
        // Joining first means the server thread no longer writes received_ while it is read. Call
        // it once: a second join of the same thread throws.
        server_.join();
        return received_;
    }

    std::string path;

  private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[256];
        ssize_t got = 0;
        bool answered = false;
        while ((got = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
            received_.append(buffer, size_t(got));
            // Waits for the 14 header bytes, which may arrive in pieces, and answers once. Reading
            // then goes on so that the whole payload is collected.
            if (!answered && received_.size() >= 14 && !reply_.empty()) {
                ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                answered = true;
            }
        }
        ::close(client);
    }

    std::string reply_;
    std::string received_;
    std::string folder_;
    int listener_ = -1;
    std::thread server_;
};

TEST(SwayIpcTest, SendsTheCommandAsRunCommandAndTakesSwaysYes) {
    FakeSway sway(framed("i3-ipc", 0, R"([ { "success": true } ])"));
    EXPECT_EQ(SwayIpc::runCommand(sway.path, "workspace next", 500), std::nullopt);
    EXPECT_EQ(sway.received(), framed("i3-ipc", 0, "workspace next"));
}

TEST(SwayIpcTest, ReportsWhatWentWrong) {
    struct Case {
        const char* what;
        std::string reply;
        const char* saying;
    };
    // In the last case the header promises 18 payload bytes but the cut at 18 leaves 14 of header
    // and 4 of payload. The connection stays open, so the client sees no end of stream.
    const Case cases[] = {
        {"refused", framed("i3-ipc", 0, R"([{"success":false,"error":"No workspace"}])"),
         "No workspace"},
        {"never answers", "", "did not answer"},
        {"answers in another protocol", framed("HTTP/1", 0, "[]"), "not IPC"},
        {"answers another type", framed("i3-ipc", 1, R"([{"success":true}])"), "not to our"},
        {"breaks off", framed("i3-ipc", 0, R"([{"success":true}])").substr(0, 18), "broke off"},
    };
    for (const Case& c : cases) {
        FakeSway sway(c.reply);
        const auto error = SwayIpc::runCommand(sway.path, "workspace prev", 200);
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(error->find(c.saying), std::string::npos) << c.what << ": " << *error;
    }
}

TEST(SwayIpcTest, ReportsASwayThatIsNotThere) {
    EXPECT_NE(SwayIpc::runCommand("/tmp/clickvane-no-such-sway.sock", "workspace next", 200)
                  ->find("cannot reach sway"),
              std::string::npos);
    EXPECT_TRUE(SwayIpc::runCommand("", "workspace next", 200));
    // A socket address on Linux has room for 108 bytes of path, so 200 cannot fit and must give an
    // error.
    EXPECT_TRUE(SwayIpc::runCommand(std::string(200, 'x'), "workspace next", 200));
}

TEST(SwayIpcTest, SucceedsOnlyWhenEveryCommandDid) {
    EXPECT_TRUE(SwayIpc::allSucceeded(R"([ { "success": true } ])"));
    EXPECT_TRUE(SwayIpc::allSucceeded("[{\"success\":\ttrue},{\"success\" :\ntrue}]"));
    // One failure among successes is enough for a no, and so is a reply that reports no command at
    // all.
    for (const char* reply : {R"([{"success":true},{"success":false}])",
                              R"([{"success": false, "parse_error": true}])", "[]", ""})
        EXPECT_FALSE(SwayIpc::allSucceeded(reply)) << reply;
}

}  // namespace
}  // namespace clickvane
