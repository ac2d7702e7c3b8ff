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
// proxy's connections count in the total only. Bodies are read by the loop
// too: a body still arriving holds no handler thread, a request without a
// length has none, chunked bodies are read to their end and bounded, the
// bodies held in all are bounded, Expect: 100-continue gets one "100
// Continue". And a failure to wait for events stops the server. Runs a
// GuardedHttpServer on a free loopback port.
#include "http/GuardedHttpServer.h"

#include "LoopbackSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
        limits.bodyBytes = 1000;
        limits.bodyBytesInAll = 1500;
        return limits;
    }
    static constexpr const char* kHi = "GET /hi HTTP/1.1\r\nHost: x\r\n\r\n";

    static void sendAll(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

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

TEST_F(ConnectionLoopTest, ABodyStillArrivingHoldsNoHandlerThread) {
    const int slow = connectToServer();
    sendAll(slow, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\nsay");
    // Had the slow body taken the only handler thread, this would wait for its deadline.
    const int other = connectToServer("127.0.0.2");
    EXPECT_NE(exchange(other, kHi).find("hello"), std::string::npos);
    EXPECT_TRUE(stillOpen(slow));
    const std::string echoed = exchange(slow, " hello");
    EXPECT_EQ(echoed.rfind("HTTP/1.1 200", 0), 0u) << echoed;
    EXPECT_NE(echoed.find("say hello"), std::string::npos) << echoed;
    for (const int fd : {slow, other}) close(fd);
}

TEST_F(ConnectionLoopTest, ARequestWithoutALengthHasNoBody) {
    // Neither Content-Length nor Transfer-Encoding: the POST ends with its
    // head, and the request after it is the next one.
    const int fd = connectToServer();
    const std::string answers =
        exchange(fd, "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(kHi));
    EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u) << answers;
    EXPECT_NE(answers.find("hello"), std::string::npos) << answers;
    close(fd);
}

TEST_F(ConnectionLoopTest, ChunkedBodiesAreReadToTheirEndAndBounded) {
    const struct {
        std::string chunks;
        const char* answer;
    } cases[] = {
        {"4;note=x\r\nsay \r\n5\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 200"},
        {"3E8\r\n" + std::string(1000, 'a') + "\r\n0\r\n\r\n", "HTTP/1.1 413"},
        {"zz\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 400"},
        {"5\r\nhelloXX0\r\n\r\n", "HTTP/1.1 400"},
        {"5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& [chunks, status] : cases) {
        const int fd = connectToServer();
        sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                    "Connection: close\r\n\r\n" +
                        chunks);
        const std::string answer = readUntilClosed(fd);
        EXPECT_EQ(answer.rfind(status, 0), 0u) << chunks << answer;
        if (std::string(status) == "HTTP/1.1 200") {
            EXPECT_NE(answer.find("say hello"), std::string::npos) << answer;
        }
        close(fd);
    }
}

TEST_F(ConnectionLoopTest, HeadsWhoseLengthCannotBeToldAreRefused) {
    for (const char* head :
         {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
          "POST /echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
          "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n"
          "Transfer-Encoding: chunked\r\n\r\n",
          "POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"}) {
        const int fd = connectToServer();
        sendAll(fd, head);
        const std::string answer = readUntilClosed(fd);
        EXPECT_TRUE(answer.rfind("HTTP/1.1 400", 0) == 0 || answer.rfind("HTTP/1.1 501", 0) == 0)
            << head << answer;
        close(fd);
    }
}

TEST_F(ConnectionLoopTest, TheBodiesHeldInAllAreBounded) {
    // 1,500 bytes in all: the second body's first 800 bytes pass it.
    const std::string head =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 900\r\nConnection: close\r\n\r\n";
    const int first = connectToServer();
    sendAll(first, head + std::string(800, 'a'));
    std::this_thread::sleep_for(100ms);
    const int second = connectToServer("127.0.0.2");
    sendAll(second, head + std::string(800, 'b'));
    const std::string refused = readUntilClosed(second);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos) << refused;
    // The first goes on, and once it is answered its bytes count no more.
    sendAll(first, std::string(100, 'a'));
    const std::string echoed = readUntilClosed(first);
    EXPECT_NE(echoed.find(std::string(900, 'a')), std::string::npos) << echoed.substr(0, 200);
    std::this_thread::sleep_for(300ms);
    const int third = connectToServer("127.0.0.3");
    sendAll(third, head + std::string(900, 'c'));
    const std::string again = readUntilClosed(third);
    EXPECT_NE(again.find(std::string(900, 'c')), std::string::npos) << again.substr(0, 200);
    for (const int fd : {first, second, third}) close(fd);
}

TEST_F(ConnectionLoopTest, ExpectContinueGetsOneContinueBeforeTheBody) {
    const int fd = connectToServer();
    sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n"
                "Expect: 100-continue\r\nConnection: close\r\n\r\n");
    char interim[64] = {};
    pollfd entry{fd, POLLIN, 0};
    ASSERT_GT(poll(&entry, 1, 2000), 0) << "no 100 Continue";
    const ssize_t got = recv(fd, interim, sizeof interim - 1, 0);
    EXPECT_EQ(std::string(interim, static_cast<size_t>(std::max<ssize_t>(got, 0))),
              "HTTP/1.1 100 Continue\r\n\r\n");
    sendAll(fd, "say hello");
    const std::string answer = readUntilClosed(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    close(fd);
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

namespace {
// A server whose wait for events fails once the test says so: it stops.
TEST(ConnectionLoopFailureTest, AFailedWaitForEventsStopsTheServer) {
    std::atomic<bool> fail{false};
    GuardedHttpServer server(HttpDeadlines{});
    server.setEventWait([&fail](int epoll, epoll_event* events, int count, int timeout) {
        if (fail) {
            errno = EBADF;
            return -1;
        }
        // Short waits, so that the test's switch is seen soon.
        return epoll_wait(epoll, events, count, timeout < 0 || timeout > 50 ? 50 : timeout);
    });
    server.Get("/hi", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::atomic<int> served{-1};
    testing::internal::CaptureStderr();
    std::thread serving([&] { served = server.serve() ? 1 : 0; });
    httplib::Client client("127.0.0.1", port);
    for (int i = 0; i < 200 && !client.Get("/hi"); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(client.Get("/hi"));
    fail = true;
    for (int i = 0; i < 300 && served < 0; ++i) std::this_thread::sleep_for(10ms);
    if (served < 0) server.stop(); // ends the test either way
    serving.join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(served, 0) << "serve() went on after the connection loop failed";
    EXPECT_NE(said.find("waiting for connections failed: Bad file descriptor; the server stops"),
              std::string::npos)
        << said;
    EXPECT_EQ(connectLoopback(port), -1) << "the port still takes connections";
}
} // namespace
