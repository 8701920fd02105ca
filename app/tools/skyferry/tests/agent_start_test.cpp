// Starting the Skyferry agent for a local port: through the process runner with a stand-in
// program, and from the page through the bridge rows.
#include "base/base64_decode.hpp"
#include "base/child_process.hpp"
#include "project/coding_processes.hpp"
#include "project/port_listener.hpp"
#include "tests/app_fixture.hpp"
#include "tools/skyferry/skyferry_service.hpp"
#include "tools/skyferry/tests/skyferry_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace gwpp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A listening socket on an ephemeral loopback port, IPv4 or IPv6 only.
class Listener {
public:
    // Leaves the port at 0 in the zeroed address, so the kernel picks a free one, and getsockname
    // reads it back afterwards. A failed bind or listen is only recorded in bound(), which lets
    // the caller decide: the IPv4 test asserts it, the IPv6 one skips.
    explicit Listener(int family) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (family == AF_INET6) {
            // Has to be set before bind. It keeps the socket to IPv6 whatever the system's default
            // is, so an IPv4 probe cannot find it by accident.
            int only = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        bound_ = bound_ && ::listen(fd_, 4) == 0;
        // sockaddr_storage is large enough for either family; the port is then read through the
        // matching type and turned from network to host byte order.
        sockaddr_storage name{};
        socklen_t length = sizeof name;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&name), &length);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(name).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(name).sin_port);
    }
    ~Listener() { close(); }
    // Resetting fd_ makes a second call harmless. Without it the destructor would close the same
    // number again after an explicit close(), by when it may belong to another descriptor.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool bound() const { return bound_; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    bool bound_ = false;
    int port_ = 0;
};

TEST(PortListener, FindsIPv4AndIPv6OnlyListenersAndNothingOnAClosedPort) {
    Listener v4(AF_INET);
    ASSERT_TRUE(v4.bound());
    EXPECT_TRUE(coding::isPortListening(v4.port()));
    const int closed = v4.port();
    // The same port was found a moment ago, so the false below can only come from closing the
    // socket.
    v4.close();
    EXPECT_FALSE(coding::isPortListening(closed));
    Listener v6(AF_INET6);
    if (!v6.bound()) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(coding::isPortListening(v6.port()));
}

class AgentStart : public testing::SkyferryHome {
protected:
    void SetUp() override { base::ignoreBrokenPipes(); }
    // Runs the request on the runner's own queue and waits for it, so reply is filled on return. A
    // failure is folded into {"error": ...}, which lets tests read ["error"] without unwrapping a
    // Result.
    json start(CodingProcesses& runner, json request) {
        json reply;
        runner.queue().sync([&] {
            auto result = runner.handle("codingStart", request, std::nullopt);
            reply = result ? result.value() : json{{"error", result.error()}};
        });
        return reply;
    }
    // Collects the output of a started program over up to 500 polls, 10 ms apart, so about 5
    // seconds. Each poll's data is appended before `running` is looked at; the other way round,
    // what arrives with the last poll would be lost.
    std::string output(CodingProcesses& runner, const std::string& id) {
        std::string data;
        for (int i = 0; i < 500; ++i) {
            json poll;
            runner.queue().sync([&] { poll = *runner.handle("codingPoll", {{"id", id}}, {}); });
            data += *base::decodeBase64Strict(poll["data"].get<std::string>());
            if (!poll["running"].get<bool>()) break;
            std::this_thread::sleep_for(10ms);
        }
        return data;
    }
};

TEST_F(AgentStart, RunsTheFoundProgramWithThePortWhereAServerListens) {
    CodingProcesses runner(std::string(GWPP_RESOURCES_DIR) + "/ttyspawn", home());
    EXPECT_EQ(start(runner, {{"kind", "skyferry"}, {"port", 8080}})["error"],
              "Skyferry CLI is missing. Choose Install Official CLI, then try again.")
        << "the program is looked for before the port";

    // Prints the argument count, the first argument and the working folder, so one line of output
    // checks all three.
    place(".local/bin/skyferry", "#!/bin/sh\necho \"agent $# $1 in $PWD\"\n");
    // 0 and 65536 lie just outside the range. The other three have the wrong type: no text, no
    // true read as 1, no 80.5 cut down to 80.
    for (const json& port : {json(0), json(65536), json("8080"), json(true), json(80.5)})
        EXPECT_EQ(start(runner, {{"kind", "skyferry"}, {"port", port}})["error"],
                  "Choose a local port from 1 to 65535.")
            << port;

    Listener server(AF_INET);
    ASSERT_TRUE(server.bound());
    const int port = server.port();
    const auto started = start(runner, {{"kind", "skyferry"}, {"port", port}});
    ASSERT_TRUE(started.contains("id")) << started.dump();
    EXPECT_EQ(output(runner, started["id"]),
              "agent 1 " + std::to_string(port) + " in " + home() + "\n");

    // The CLI is still in place and the number is valid, so only the missing listener can explain
    // this refusal.
    server.close();
    EXPECT_EQ(start(runner, {{"kind", "skyferry"}, {"port", port}})["error"],
              "No local server is listening on port " + std::to_string(port) +
                  ". Start the server for your file or app, or enter its current port.");
}

class SkyferryRows : public testing::AppFixture {
protected:
    // Each turn advances the platform queue by 0.01 and sleeps 2 ms of real time, so work on other
    // threads can finish too. After 500 turns the answer is returned even if it is still open, and
    // the caller's expectation then fails.
    std::shared_ptr<headless::PageAnswer> ask(EditorContext& editor, json body) {
        auto answer = webOf(editor).post(std::move(body));
        for (int i = 0; i < 500 && !answer->answered; ++i) {
            platform.queue.advance(0.01);
            std::this_thread::sleep_for(2ms);
        }
        return answer;
    }
};

TEST_F(SkyferryRows, HiddenWindowsAreRefusedAndTheLaunchSettingIsStored) {
    // With the key absent the setting reads as on. The true expected further down therefore also
    // shows that the two refused requests stored nothing.
    defaults.remove(skyferry::install_on_launch_key);
    const auto shown = openShown();
    const auto hidden = openShown();
    windowOf(*hidden).orderOut();
    EXPECT_EQ(ask(*hidden, {{"action", "skyferrySetInstallOnLaunch"}, {"enabled", false}})->error,
              "Could not change the Skyferry launch setting.");
    EXPECT_EQ(ask(*shown, {{"action", "skyferrySetInstallOnLaunch"}, {"enabled", "no"}})->error,
              "Could not change the Skyferry launch setting.");
    EXPECT_EQ(ask(*shown, {{"action", "skyferryInstallOnLaunch"}})->value, json(true));
    EXPECT_EQ(ask(*shown, {{"action", "skyferrySetInstallOnLaunch"}, {"enabled", false}})->value,
              json(false));
    EXPECT_EQ(defaults.get(skyferry::install_on_launch_key), json(false));
    EXPECT_EQ(ask(*shown, {{"action", "skyferryInstallOnLaunch"}})->value, json(false));
    for (const char* action : {"skyferryStatus", "skyferryInstall", "skyferryStart"})
        EXPECT_EQ(ask(*hidden, {{"action", action}, {"port", 8080}})->error,
                  "The editor window closed.")
            << action;
    // The start reaches the runner as a "skyferry" start whatever kind it carried.
    EXPECT_EQ(
        ask(*shown, {{"action", "skyferryStart"}, {"kind", "terminal"}, {"port", "1"}})->error,
        "Choose a local port from 1 to 65535.");
}

} // namespace
} // namespace gwpp
