// SPDX-License-Identifier: MIT
#include "admin/AdminClient.h"

#include "http/AdminToken.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {
using json = nlohmann::json;

constexpr const char* kUsage =
    "usage: qbhall admin [--url URL] [--admin-token-file FILE] hide ID REASON... | show ID |\n"
    "                    list | backup\n";

// Gives back 1, so that a caller can print the complaint and leave runAdminClient in one return
// statement.
int usage(const std::string& wrong) {
    std::fprintf(stderr, "qbhall admin: %s\n%s", wrong.c_str(), kUsage);
    return 1;
}

// Strings lose their JSON quotes, null becomes "-" and everything else stays JSON text: a score of
// 1200 prints as 1200, a missing one as "-".
std::string textOf(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.is_null() ? "-" : value.dump();
}

// Prints the answer's error and returns 1 unless it is 200 with a JSON body.
int failed(const httplib::Result& answer, const std::string& url, json& body) {
    // Without a response there is neither status nor body, so this check has to come before
    // anything reads through answer.
    if (!answer) {
        std::fprintf(stderr, "qbhall admin: cannot reach %s: %s\n", url.c_str(),
                     httplib::to_string(answer.error()).c_str());
        return 1;
    }
    // With exceptions turned off, a body that is not JSON comes back as a discarded value. An HTML
    // error page from a proxy therefore reaches the message below as raw text, and so does a 200
    // that holds no JSON.
    body = json::parse(answer->body, nullptr, false);
    if (answer->status == 200 && !body.is_discarded()) return 0;
    const std::string why = !body.is_discarded() && body.is_object() && body.contains("error")
                                ? textOf(body["error"])
                                : answer->body;
    std::fprintf(stderr, "qbhall admin: %d: %s\n", answer->status, why.c_str());
    return 1;
}

// Fifteen digits always fit a long long, and digits alone can go into the request path without
// escaping. "0" passes here and is left to the hall to refuse.
bool isId(const std::string& text) {
    return !text.empty() && text.size() <= 15 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

int runAdminClient(int argc, char** argv) {
    std::string url = "http://127.0.0.1:8080", tokenFile = kDefaultAdminTokenFile;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options count only before the first word. After it everything belongs to the command, so
        // `hide 12 --url again` sends the reason "--url again".
        if ((arg == "--url" || arg == "--admin-token-file") && words.empty()) {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            (arg == "--url" ? url : tokenFile) = argv[++i];
        } else {
            words.push_back(arg);
        }
    }
    // The command line is checked in full before the token file is opened or a connection is
    // tried.
    if (words.empty()) return usage("hide, show, list or backup?");
    const std::string& command = words[0];
    if ((command == "list" || command == "backup") && words.size() != 1)
        return usage(command + " takes nothing more");
    if (command == "show" && (words.size() != 2 || !isId(words[1])))
        return usage("show takes a replay number");
    // The command, the number and at least one word of the reason make three.
    if (command == "hide" && (words.size() < 3 || !isId(words[1])))
        return usage("hide takes a replay number and a reason");
    if (command != "list" && command != "backup" && command != "show" && command != "hide")
        return usage("unknown command " + command);

    std::string why;
    const std::optional<std::string> token = AdminToken::readToken(tokenFile, why);
    if (!token) {
        std::fprintf(stderr, "qbhall admin: %s\n", why.c_str());
        return 1;
    }
    httplib::Client client(url);
    if (!client.is_valid()) return usage("--url takes http://HOST:PORT, not " + url);
    client.set_bearer_token_auth(*token);
    client.set_connection_timeout(5, 0);
    // A backup of a large hall takes its time.
    client.set_read_timeout(3600, 0);

    json body;
    if (command == "list") {
        // failed() also fills body, so body may be read only after it returned 0.
        if (failed(client.Get("/api/admin/hidden"), url, body)) return 1;
        if (body.empty()) std::printf("no hidden games\n");
        // These are the keys that hiddenJson in AdminApi.cpp writes; a key renamed there must be
        // renamed here too. Tabs part the fields because names and reasons may hold blanks.
        for (const json& hidden : body)
            std::printf("%s\t%s\tscore %s\thidden %s\t%s\n", textOf(hidden["id"]).c_str(),
                        textOf(hidden["name"]).c_str(), textOf(hidden["score"]).c_str(),
                        textOf(hidden["hidden"]).c_str(), textOf(hidden["reason"]).c_str());
    } else if (command == "backup") {
        if (failed(client.Post("/api/admin/backup"), url, body)) return 1;
        std::printf("backup %s written (%s bytes)\n", textOf(body["name"]).c_str(),
                    textOf(body["size"]).c_str());
    } else if (command == "show") {
        if (failed(client.Post("/api/admin/replays/" + words[1] + "/show"), url, body)) return 1;
        std::printf("replay %s shown\n", words[1].c_str());
    } else {
        // The shell has already split an unquoted reason: `hide 12 rude name` arrives as four
        // words and is sent as "rude name".
        std::string reason = words[2];
        for (std::size_t i = 3; i < words.size(); ++i) reason += " " + words[i];
        // Command line arguments may hold bytes that are not UTF-8, on which a plain dump()
        // throws; the replace handler puts U+FFFD in their place.
        const std::string request =
            json{{"reason", reason}}.dump(-1, ' ', false, json::error_handler_t::replace);
        if (failed(client.Post("/api/admin/replays/" + words[1] + "/hide", request,
                               "application/json"),
                   url, body))
            return 1;
        // Shows the reason from the answer, which the hall has trimmed, rather than the one typed.
        std::printf("replay %s hidden: %s\n", words[1].c_str(), textOf(body["reason"]).c_str());
    }
    return 0;
}
