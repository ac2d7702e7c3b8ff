// SPDX-License-Identifier: MIT
// A HallServer serving a store on a free loopback port for the length of a
// test, and the requests the tests send it: a client, an upload of a
// replay log as the hall's form sends it, and a live game's requests as
// the player's and the watchers' pages send them. The committed seed42.log under
// another content hash (a line after its last event, which the loader never
// reads) makes as many different uploads of one real game as a test needs.
#pragma once

#include "http/HallServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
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

    // Starts a live game of seed42's header; its id and write token, or
    // {0, ""} when the hall refused.
    std::pair<long long, std::string> startLive(const std::string& name = "ann") const {
        const auto answer = client().Post(
            "/api/live",
            nlohmann::json{
                {"name", name}, {"seed", 1549}, {"type", 0}, {"level", 0}, {"version", 60513}}
                .dump(),
            "application/json");
        if (!answer || answer->status != 201) return {0, ""};
        const nlohmann::json body = nlohmann::json::parse(answer->body);
        return {body["id"].get<long long>(), body["token"].get<std::string>()};
    }
    // POST /api/live/ID/WHAT ("events", "end") with the write token.
    httplib::Result postLive(long long id, const std::string& what, const std::string& token,
                             const std::string& body) const {
        return client().Post("/api/live/" + std::to_string(id) + "/" + what,
                             {{"X-Live-Token", token}}, body, "application/json");
    }
    // The live game's index, null when it is not answered 200.
    nlohmann::json liveIndex(long long id) const {
        const auto answer = client().Get("/api/live/" + std::to_string(id));
        return answer && answer->status == 200 ? nlohmann::json::parse(answer->body)
                                               : nlohmann::json();
    }

  private:
    HallServer server_;
    int port_ = -1;
    std::thread thread_;
};

inline std::string seed42Path() {
    return QB_TEST_SOURCE_DIR "/tools/replay/seed42.log";
}

inline std::string seed42Text() {
    std::ifstream in(seed42Path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// seed42.log made different by `variant`.
inline std::string seed42Log(int variant) {
    return seed42Text() + "variant " + std::to_string(variant) + "\n";
}

// A log's events with their frames from the recording's start.
inline std::vector<LiveEvent> logEvents(const std::string& log) {
    std::istringstream in(log);
    std::string line;
    for (int i = 0; i < 7; ++i) std::getline(in, line);
    std::vector<LiveEvent> events;
    long long frame = 0, gap = 0, code = 0, kind = 0;
    char comma = 0;
    while (in >> gap >> comma >> code >> comma >> kind)
        events.push_back({frame += gap, code, kind});
    return events;
}

// The batch of events' frames [from, to), as the player's page sends it.
inline nlohmann::json liveBatch(const std::vector<LiveEvent>& events, long long from, long long to,
                                long long score = 0) {
    nlohmann::json list = nlohmann::json::array();
    for (const LiveEvent& event : events)
        if (event.frame >= from && event.frame < to)
            list.push_back({event.frame, event.code, event.kind});
    return {{"events", list}, {"frames", to}, {"score", score}};
}
