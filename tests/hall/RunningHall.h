// SPDX-License-Identifier: MIT
// A HallServer serving a store on a free loopback port for the length of a
// test, and the requests the tests send it: a client, and an upload of a
// replay log as the hall's form sends it. The committed seed42.log under
// another content hash (a line after its last event, which the loader never
// reads) makes as many different uploads of one real game as a test needs.
#pragma once

#include "http/HallServer.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

class RunningHall {
  public:
    RunningHall(HallStore& store, HallServerSettings settings)
        : server_(store, std::move(settings), [] {}) {
        port_ = server_.bind("127.0.0.1", 0);
        thread_ = std::thread([this] { server_.serve(); });
        for (int i = 0; i < 200 && !client().Get("/healthz"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RunningHall() {
        server_.stop();
        thread_.join();
    }
    RunningHall(const RunningHall&) = delete;
    RunningHall& operator=(const RunningHall&) = delete;

    int port() const { return port_; }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

    httplib::Result upload(const std::string& name, const std::string& log,
                           const httplib::Headers& headers = {}) const {
        return client().Post("/api/replays", headers,
                             {{"name", name, "", ""}, {"log", log, "LASTPLAY.log", "text/plain"}});
    }

  private:
    HallServer server_;
    int port_ = -1;
    std::thread thread_;
};

inline std::string seed42Path() {
    return QB_TEST_SOURCE_DIR "/tools/replay/seed42.log";
}

// seed42.log made different by `variant`.
inline std::string seed42Log(int variant) {
    std::ifstream in(seed42Path(), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return log + "variant " + std::to_string(variant) + "\n";
}
