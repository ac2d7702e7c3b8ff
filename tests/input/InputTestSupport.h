// SPDX-License-Identifier: MIT
// Shared set-up of the input tests: headless Allegro, a settings record with
// the game's defaults, cleared device state, a receiver that writes down
// what it gets, and a scratch folder for log files.
#pragma once

#include "core/GmSettings.h"
#include "input/KeyListener.h"
#include "support/AllegroEnv.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct SeenEvent {
    int frame;
    int code;
    int kind; // 1 down, 2 up, as in the log
    bool operator==(const SeenEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SeenEvent& e) {
    return os << "{frame " << e.frame << ", code " << e.code << ", kind " << e.kind << "}";
}

// A receiver that notes every event with the frame number the test keeps.
struct JournalListener : KeyListener {
    void keyDown(int code) override { seen.push_back({frame, code, 1}); }
    void keyUp(int code) override { seen.push_back({frame, code, 2}); }
    int frame = 0;
    std::vector<SeenEvent> seen;
};

class InputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureHeadlessAllegro(); }

    void SetUp() override {
        clearDevices();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::filesystem::temp_directory_path() / ("qb_input_" + std::to_string(getpid()) + "_" +
                                                      info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        clearDevices();
        gSettings = nullptr;
        std::filesystem::remove_all(dir_);
    }

    static void clearDevices() {
        for (int i = 0; i < KEY_MAX; ++i) key[i] = 0;
        mouse_b = 0;
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    void writeFile(const std::string& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string readFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    GmSettings& settings_ = *resetSettings();
    std::filesystem::path dir_;
};
