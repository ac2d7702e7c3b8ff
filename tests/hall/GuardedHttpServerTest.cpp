// SPDX-License-Identifier: MIT
// The connection deadlines of the hall's HTTP server: a client that trickles
// its headers or its body a byte at a time, each byte well within the
// per-read timeout, is cut off at the phase's deadline, while an ordinary
// request on the same server is answered. Runs a GuardedHttpServer with
// short deadlines on a free loopback port.
#include "http/GuardedHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class GuardedHttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HttpDeadlines deadlines;
        deadlines.header = 400ms;
        deadlines.body = 400ms;
        deadlines.idle = 2s;
        server_ = std::make_unique<GuardedHttpServer>(deadlines);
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

    int connectToServer() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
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

    static std::string exchange(int fd, const std::string& request) {
        EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        std::string answer;
        char buffer[512];
        pollfd entry{fd, POLLIN, 0};
        while (poll(&entry, 1, 2000) > 0) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<size_t>(got));
            if (answer.size() >= 5 && answer.compare(answer.size() - 5, 5, "hello") == 0) break;
        }
        return answer;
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
} // namespace
