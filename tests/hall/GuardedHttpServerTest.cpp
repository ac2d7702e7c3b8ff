// SPDX-License-Identifier: MIT
// The connection deadlines of the hall's HTTP server: a client that trickles
// its headers or its body a byte at a time, each byte well within the
// per-read timeout, is cut off at the phase's deadline, while an ordinary
// request on the same server is answered. Then its connection loop with one
// handler thread: connections that trickle their heads or wait idle between
// requests hold no thread, pipelined requests are answered in order, an
// oversized head gets 431, and the connection limits refuse with 503 (after
// closing the oldest idle connection to make room) while other clients
// (127.0.0.2, ... are loopback addresses too) still get in, and a trusted
// proxy's connections count in the total only. Runs a
// GuardedHttpServer on a free loopback port.
#include "http/GuardedHttpServer.h"

#include "LoopbackSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class GuardedHttpServerTest : public ::testing::Test {
  protected:
    virtual HttpDeadlines deadlines() const {
        HttpDeadlines deadlines;
        deadlines.header = 400ms;
        deadlines.body = 400ms;
        deadlines.idle = 2s;
        return deadlines;
    }
    virtual ConnectionLimits limits() const { return {}; }

    void SetUp() override {
        server_ = std::make_unique<GuardedHttpServer>(deadlines(), limits());
        server_->set_read_timeout(5, 0);
        server_->Get("/hi", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        server_->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "text/plain");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(5ms);
    }
    void TearDown() override {
        server_->stop();
        thread_.join();
    }

    int connectToServer(const char* from = "127.0.0.1") {
        const int fd = connectLoopback(port_, from);
        EXPECT_GE(fd, 0) << from;
        return fd;
    }

    // Sends text a byte every 100 ms until the server closes the connection
    // or ten seconds pass; returns how long the server let it go on.
    static Clock::duration trickleUntilClosed(int fd, const std::string& text) {
        const auto start = Clock::now();
        for (std::size_t i = 0; Clock::now() - start < 10s; ++i) {
            const char byte = text[i % text.size()];
            if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 100) > 0) {
                char answer[512];
                if (recv(fd, answer, sizeof answer, 0) <= 0) break;
            }
        }
        return Clock::now() - start;
    }

    // Sends request and reads until `answers` answers ending in "hello"
    // came back, the connection closed or two seconds passed in silence.
    static std::string exchange(int fd, const std::string& request, int answers = 1) {
        EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        std::string answer;
        char buffer[512];
        pollfd entry{fd, POLLIN, 0};
        for (int seen = 0; seen < answers && poll(&entry, 1, 2000) > 0;) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<size_t>(got));
            seen = 0;
            for (size_t at = answer.find("hello"); at != std::string::npos;
                 at = answer.find("hello", at + 1))
                ++seen;
        }
        return answer;
    }

    // True while the server has neither closed nor answered the connection.
    static bool stillOpen(int fd) {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, 0) == 0;
    }

    std::unique_ptr<GuardedHttpServer> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(GuardedHttpServerTest, HeadersTrickledByteByByteAreCutOffAtTheirDeadline) {
    const int fd = connectToServer();
    const std::string endless = "GET /hi HTTP/1.1\r\nX-Slow: " + std::string(10000, 'a');
    const auto held = trickleUntilClosed(fd, endless);
    close(fd);
    EXPECT_LT(held, 3s);
}

TEST_F(GuardedHttpServerTest, ABodyTrickledByteByByteIsCutOffAtItsDeadline) {
    const int fd = connectToServer();
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const auto held = trickleUntilClosed(fd, std::string(100, 'b'));
    close(fd);
    EXPECT_LT(held, 3s);
}

TEST_F(GuardedHttpServerTest, OrdinaryRequestsAreAnsweredOnOneConnection) {
    const int fd = connectToServer();
    for (int i = 0; i < 3; ++i) {
        const std::string answer = exchange(fd, "GET /hi HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find("hello"), std::string::npos) << answer;
    }
    close(fd);
}

// One handler thread, short limits, and deadlines far longer than a test.
class ConnectionLoopTest : public GuardedHttpServerTest {
  protected:
    HttpDeadlines deadlines() const override {
        HttpDeadlines deadlines;
        deadlines.header = 20s;
        deadlines.body = 20s;
        deadlines.idle = 20s;
        return deadlines;
    }
    ConnectionLimits limits() const override {
        ConnectionLimits limits;
        limits.perClient = 3;
        limits.total = 4;
        limits.handlerThreads = 1;
        limits.headBytes = 1024;
        return limits;
    }
    static constexpr const char* kHi = "GET /hi HTTP/1.1\r\nHost: x\r\n\r\n";

    // An answered request on fd, after which fd counts as idle: its handler
    // hands it back to the loop a moment after the answer left.
    static bool answeredThenIdle(int fd) {
        const bool answered = exchange(fd, kHi).find("hello") != std::string::npos;
        std::this_thread::sleep_for(300ms);
        return answered;
    }
};

TEST_F(ConnectionLoopTest, UnfinishedHeadsAndIdleConnectionsHoldNoHandlerThread) {
    // Had either taken the only handler thread, the last request would wait
    // for its deadline: the answer would come after the connection closed.
    const int slow = connectToServer();
    const std::string part = "GET /hi HTTP/1.1\r\nX-Slow: a";
    ASSERT_EQ(send(slow, part.data(), part.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(part.size()));
    const int idle = connectToServer();
    EXPECT_NE(exchange(idle, kHi).find("hello"), std::string::npos);
    const int fresh = connectToServer("127.0.0.2");
    EXPECT_NE(exchange(fresh, kHi).find("hello"), std::string::npos);
    EXPECT_TRUE(stillOpen(slow));
    EXPECT_TRUE(stillOpen(idle));
    // Both go on where they were.
    EXPECT_NE(exchange(slow, "\r\n\r\n").find("hello"), std::string::npos);
    EXPECT_NE(exchange(idle, kHi).find("hello"), std::string::npos);
    for (const int fd : {slow, idle, fresh}) close(fd);
}

TEST_F(ConnectionLoopTest, PipelinedRequestsAreAnsweredInOrder) {
    const int fd = connectToServer();
    // A body that arrives with its head, then a request before the answer.
    const std::string both = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\n"
                             "say hello" +
                             std::string(kHi);
    const std::string answers = exchange(fd, both, 2);
    const size_t echoed = answers.find("say hello");
    ASSERT_NE(echoed, std::string::npos) << answers;
    EXPECT_NE(answers.find("HTTP/1.1 200", echoed), std::string::npos) << answers;
    close(fd);
}

TEST_F(ConnectionLoopTest, AHeadOverItsLimitGets431) {
    // Unfinished, and finished but too long: both past 1,024 bytes.
    for (const std::string& head :
         {"GET /hi HTTP/1.1\r\nX: " + std::string(2000, 'a'),
          "GET /hi HTTP/1.1\r\nX: " + std::string(1010, 'a') + "\r\n\r\n"}) {
        const int fd = connectToServer();
        ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(head.size()));
        EXPECT_EQ(readUntilClosed(fd).rfind("HTTP/1.1 431", 0), 0u);
        close(fd);
    }
}

TEST_F(ConnectionLoopTest, ConnectionsPastALimitAre503AfterTheOldestIdleOneMadeRoom) {
    // 127.0.0.1 holds three, one of them idle after an answer.
    const int idle = connectToServer();
    ASSERT_TRUE(answeredThenIdle(idle));
    const int silent1 = connectToServer(), silent2 = connectToServer();
    // A fourth of its own: the idle one makes room.
    const int fourth = connectToServer();
    EXPECT_EQ(readUntilClosed(idle), "");
    EXPECT_TRUE(answeredThenIdle(fourth));
    // Now the fourth is the only idle one: it makes room for the fifth, and
    // with none idle left the sixth is refused.
    const int fifth = connectToServer();
    EXPECT_EQ(readUntilClosed(fourth), "");
    const int sixth = connectToServer();
    const std::string refused = readUntilClosed(sixth);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    // Another client still gets in, up to the total of four; the fifth
    // connection, which never sent a byte, is no idle one and stays.
    const int other = connectToServer("127.0.0.2");
    EXPECT_TRUE(answeredThenIdle(other));
    const int third = connectToServer("127.0.0.3");
    EXPECT_EQ(readUntilClosed(other), "") << "the idle one of 127.0.0.2 made room";
    EXPECT_NE(exchange(third, kHi).find("hello"), std::string::npos);
    EXPECT_TRUE(stillOpen(fifth));
    EXPECT_TRUE(stillOpen(silent1));
    for (const int fd : {idle, silent1, silent2, fourth, fifth, sixth, other, third}) close(fd);
}

// Behind a trusted proxy every client shares the proxy's connections: they
// count in the total only.
class TrustedProxyLoopTest : public ConnectionLoopTest {
  protected:
    ConnectionLimits limits() const override {
        ConnectionLimits limits = ConnectionLoopTest::limits();
        limits.perClient = 2;
        limits.total = 7;
        limits.trustedProxies.add("127.0.0.1");
        return limits;
    }
};

TEST_F(TrustedProxyLoopTest, ATrustedProxyHoldsMoreThanOneClientsConnections) {
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) fds.push_back(connectToServer());
    for (int i = 0; i < 2; ++i) fds.push_back(connectToServer("127.0.0.2"));
    const int refused = connectToServer("127.0.0.2");
    EXPECT_EQ(readUntilClosed(refused).rfind("HTTP/1.1 503", 0), 0u);
    for (const int fd : fds) EXPECT_TRUE(stillOpen(fd));
    EXPECT_NE(exchange(fds[3], kHi).find("hello"), std::string::npos);
    for (const int fd : fds) close(fd);
    close(refused);
}
} // namespace
