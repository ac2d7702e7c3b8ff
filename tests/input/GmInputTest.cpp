// SPDX-License-Identifier: MIT
#include "InputTestSupport.h"

#include "core/GmMain.h"
#include "input/GmInput.h"
#include "input/GmKeyLogger.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each test drives a GmInput by writing the state Allegro would report, in the globals key[] and
// mouse_b and in a JOYSTICK_INFO owned by the fixture, and then polling. A button can have a
// source in several binding rows, and a change of its combined state goes to the installed
// listener and to the key logger if one is running. The tests compare the noted events, numbered
// by poll, with expected lists. A listener hears nothing before setListenerE(), and the device
// rows stay empty until useMouse() and useJoystick() are called. The expected codes are row 0's
// own key numbers, so keypad 8 also reports 84.
constexpr int kUp = 84, kDown = 85, kLeft = 82, kRight = 83, kZ = 26, kX = 24, kC = 3;

class GmInputTest : public InputTest {
  protected:
    void SetUp() override {
        // Goes first because it clears key[] and mouse_b, which are global and would otherwise
        // carry a held key from one test into the next.
        InputTest::SetUp();
        std::memset(&stick_, 0, sizeof stick_);
        // Headless there is neither mouse nor joystick: bind both rows to the
        // test's own sources the way the device set-up would.
        ::testing::internal::CaptureStdout();
        input_.reset(GmInput::createN());
        ::testing::internal::GetCapturedStdout();
        // A fatal failure here keeps the test body from running, so the tests can use input_
        // without checking it.
        ASSERT_TRUE(input_);
    }

    // One call is enough for a whole test: stick_ is bound, not sampled, so values written to it
    // later show up in the next poll.
    void withMouseAndJoystick() {
        input_->useMouse();
        input_->useJoystick(stick_);
    }

    // One frame of the main loop's input step, numbered for the journal.
    void poll() {
        input_->poll();
        // Counted after the poll, so events of the first poll carry frame 0, and after n polls the
        // counter stands at n.
        ++journal_.frame;
    }

    std::unique_ptr<GmInput> input_;
    JOYSTICK_INFO stick_;
    JournalListener journal_;
};

TEST_F(GmInputTest, SetUpWithoutDevicesReportsBothAndKeepsTheirRowsEmpty) {
    ::testing::internal::CaptureStdout();
    // A second input is made because SetUp() has already swallowed the messages of the first one.
    std::unique_ptr<GmInput> input(GmInput::createN());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "failed to install_mouse.\nfailed to install_joystick.\n");
    EXPECT_EQ(input->buttonCount, 7);
    EXPECT_EQ(input->mouseInstalled, 0);
    EXPECT_EQ(input->joystickInstalled, 0);
    // Columns are the buttons in their fixed order: up, down, left, right, Z, X, C. A -1 means
    // that the row has no source for that button, as for X and C on the keypad row. Row 2 is left
    // out here because it comes from the settings' binding string.
    const int row0[] = {kUp, kDown, kLeft, kRight, kZ, kX, kC};
    const int row1[] = {KEY_8_PAD, KEY_2_PAD, KEY_4_PAD, KEY_6_PAD, KEY_SPACE, -1, -1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(input->binding[0][i], row0[i]) << i;
        EXPECT_EQ(input->binding[1][i], row1[i]) << i;
        EXPECT_EQ(input->binding[3][i], -1) << i;
        EXPECT_EQ(input->binding[4][i], -1) << i;
    }
    // Columns past the seven buttons must hold -1 too, not leftover values.
    for (int i = 7; i < GmInput::kMaxButtons; ++i) EXPECT_EQ(input->binding[0][i], -1) << i;
}

// Every source of every row, pressed and released on its own.
TEST_F(GmInputTest, EachRowPressesAndReleasesItsButton) {
    struct Case {
        const char* source;
        // Called with 1 to press the source and 0 to release it. Sources that live in globals
        // ignore the joystick argument.
        std::function<void(JOYSTICK_INFO&, int)> set;
        int code;
    };
    auto keySource = [](int k) { return [k](JOYSTICK_INFO&, int v) { key[k] = char(v); }; };
    // Overwrites the whole button mask, which is enough because only one source is active at a
    // time.
    auto mouseBit = [](int bit) { return [bit](JOYSTICK_INFO&, int v) { mouse_b = v ? bit : 0; }; };
    const Case cases[] = {
        {"row 0 up", keySource(KEY_UP), kUp},
        {"row 0 C", keySource(KEY_C), kC},
        {"row 1 keypad 8", keySource(KEY_8_PAD), kUp},
        {"row 1 keypad 6", keySource(KEY_6_PAD), kRight},
        {"row 1 space", keySource(KEY_SPACE), kZ},
        {"row 2 key 1", keySource(KEY_1), kUp},
        {"row 2 key 6", keySource(KEY_6), kX},
        {"row 3 W", keySource(KEY_W), kUp},
        {"row 3 S", keySource(KEY_S), kDown},
        {"row 3 A", keySource(KEY_A), kLeft},
        {"row 3 D", keySource(KEY_D), kRight},
        {"mouse left", mouseBit(1), kZ},
        {"mouse right", mouseBit(2), kX},
        {"mouse middle", mouseBit(4), kC},
        {"stick up", [](JOYSTICK_INFO& j, int v) { j.stick[0].axis[1].d1 = v; }, kUp},
        {"stick down", [](JOYSTICK_INFO& j, int v) { j.stick[0].axis[1].d2 = v; }, kDown},
        {"stick left", [](JOYSTICK_INFO& j, int v) { j.stick[0].axis[0].d1 = v; }, kLeft},
        {"stick right", [](JOYSTICK_INFO& j, int v) { j.stick[0].axis[0].d2 = v; }, kRight},
        {"joy button 0", [](JOYSTICK_INFO& j, int v) { j.button[0].b = v; }, kZ},
        {"joy button 1", [](JOYSTICK_INFO& j, int v) { j.button[1].b = v; }, kX},
        {"joy button 2", [](JOYSTICK_INFO& j, int v) { j.button[2].b = v; }, kC},
    };
    // Needed before the loop: without it rows 3 and 4 hold only -1, and W, A, S, D, the mouse and
    // the stick would give no events.
    withMouseAndJoystick();
    input_->setListenerE(&journal_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Only the events are cleared. The frame counter runs on through all cases, so the
        // expected frames below are relative to it.
        journal_.seen.clear();
        c.set(stick_, 1);
        poll();
        poll(); // held: no repeat
        c.set(stick_, 0);
        poll();
        // Three polls have passed since the case began. In the first case they were frames 0, 1
        // and 2 and f is 3, so the press is expected at f - 3 = 0 and the release at f - 1 = 2.
        const int f = journal_.frame;
        EXPECT_EQ(journal_.seen, (std::vector<SeenEvent>{{f - 3, c.code, 1}, {f - 1, c.code, 2}}));
    }
    // Joystick button 3 has a source but no button.
    stick_.button[3].b = 1;
    journal_.seen.clear();
    poll();
    EXPECT_TRUE(journal_.seen.empty());
}

// A button is down while at least one of its sources is. The second key going down in frame 1 and
// the first going up in frame 2 change nothing; the release comes in frame 3, when the last source
// lets go.
TEST_F(GmInputTest, TwoSourcesHoldOneButtonUntilBothAreReleased) {
    input_->setListenerE(&journal_);
    key[KEY_UP] = 1;
    poll();
    key[KEY_8_PAD] = 1;
    poll();
    key[KEY_UP] = 0;
    poll();
    EXPECT_EQ(journal_.seen, (std::vector<SeenEvent>{{0, kUp, 1}}));
    key[KEY_8_PAD] = 0;
    poll();
    EXPECT_EQ(journal_.seen, (std::vector<SeenEvent>{{0, kUp, 1}, {3, kUp, 2}}));
}

TEST_F(GmInputTest, KeyCodeOfMapsDigitsAndCapitalsOnly) {
    EXPECT_EQ(GmInput::keyCodeOf('0'), 27);
    EXPECT_EQ(GmInput::keyCodeOf('9'), 36);
    EXPECT_EQ(GmInput::keyCodeOf('A'), 1);
    EXPECT_EQ(GmInput::keyCodeOf('Z'), 26);
    // Includes the direct neighbours of both ranges: '/' and ':' around the digits, '@' and '['
    // around the capitals. '\x80' is negative where char is signed.
    for (char c : {'a', 'z', '\0', ' ', '/', ':', '@', '[', '\x80'})
        EXPECT_EQ(GmInput::keyCodeOf(c), -1) << int(c);
}

// A character's position picks the button. In "1234567890TYUIOP" the 5 is at index 4 and gives Z,
// while the 8 at index 7 is stored in the row but lies past the seven buttons and gives no event.
// An unknown character ends the row, so G in "QE-GHJKL" is never bound.
TEST_F(GmInputTest, BindingStringFillsRowTwoUpToTheFirstUnknownCharacter) {
    struct Case {
        const char* keyBind;
        std::vector<int> row; // row 2 up to its first -1 (empty: not checked)
        int pressed;
        int expectedCode; // 0: no event
    };
    const Case cases[] = {
        {"1234567890TYUIOP",
         {KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_T, KEY_Y, KEY_U,
          KEY_I, KEY_O, KEY_P, -1},
         KEY_5,
         kZ},
        {"1234567890TYUIOP", {}, KEY_8, 0},
        {"1234567890TYUIOP", {}, KEY_P, 0},
        {"a234567", {-1}, KEY_2, 0},
        {"QE", {KEY_Q, KEY_E, -1}, KEY_E, kDown},
        {"QE", {}, KEY_3, 0},
        {"QE-GHJKL", {KEY_Q, KEY_E, -1}, KEY_G, 0},
        {"QWERTYUIOPASDFGH",
         {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_A, KEY_S, KEY_D,
          KEY_F, KEY_G, KEY_H, -1},
         KEY_U,
         kC},
        {"QWERTYUIOPASDFGH", {}, KEY_I, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyBind) + " pressing key " + std::to_string(c.pressed));
        // Has to be in the settings before createN(), which fills row 2 from it.
        std::snprintf(settings_.keyBind, sizeof settings_.keyBind, "%s", c.keyBind);
        ::testing::internal::CaptureStdout();
        std::unique_ptr<GmInput> input(GmInput::createN());
        ::testing::internal::GetCapturedStdout();
        if (!c.row.empty()) {
            for (size_t i = 0; i < GmInput::kMaxButtons; ++i)
                EXPECT_EQ(input->binding[2][i], i < c.row.size() ? c.row[i] : -1) << i;
        }
        JournalListener journal;
        input->setListenerE(&journal);
        key[c.pressed] = 1;
        input->poll();
        // key[] outlives this case's input; a key left down would be reported as a press by the
        // next one.
        key[c.pressed] = 0;
        if (c.expectedCode)
            EXPECT_EQ(journal.seen, (std::vector<SeenEvent>{{0, c.expectedCode, 1}}));
        else
            EXPECT_TRUE(journal.seen.empty());
    }
}

TEST_F(GmInputTest, ButtonsChangeSilentlyUntilAReceiverIsInstalled) {
    key[KEY_X] = 1; // pressed and released with nobody listening
    poll();
    key[KEY_X] = 0;
    key[KEY_Z] = 1; // held across the installation
    poll();
    poll();
    input_->setListenerE(&journal_);
    // This is frame 3. Z is still held and is reported as a fresh press, while X, pressed and
    // released in frames 0 and 1, leaves no trace.
    poll();
    EXPECT_EQ(journal_.seen, (std::vector<SeenEvent>{{3, kZ, 1}}));

    // Installing a receiver again starts it with every button up.
    JournalListener second;
    second.frame = journal_.frame;
    input_->setListenerE(&second);
    // Polled directly because the poll() helper would advance journal_'s counter, not that of
    // second.
    input_->poll();
    EXPECT_EQ(second.seen, (std::vector<SeenEvent>{{4, kZ, 1}}));

    // Only the current receiver can remove itself; states are kept.
    input_->removeListener(&journal_);
    EXPECT_EQ(input_->listener, &second);
    input_->removeListener(&second);
    EXPECT_EQ(input_->listener, nullptr);
    key[KEY_Z] = 0;
    input_->poll();
    EXPECT_EQ(second.seen.size(), 1u);
    // Column 4 is Z. Its release is still tracked with no listener, although second received
    // nothing more.
    EXPECT_EQ(input_->buttonState[4], 0);
}

// Within one frame events go out in button order, each to the receiver and
// right after it to the key logger.
TEST_F(GmInputTest, EventsReachTheReceiverThenTheLoggerInButtonOrder) {
    // Compares the logger's event count with its own before noting each event. If the logger were
    // served first, its count would already be one higher.
    struct OrderChecker : KeyListener {
        void keyDown(int code) override { check(code, 1); }
        void keyUp(int code) override { check(code, 2); }
        void check(int code, int kind) {
            // The logger has stored exactly the events delivered before this one.
            EXPECT_EQ(input->keyLogger->eventIndex, int(seen.size()));
            seen.push_back({0, code, kind});
        }
        GmInput* input = nullptr;
        std::vector<SeenEvent> seen;
    } checker;
    checker.input = input_.get();
    // Recording must be running before the first poll, since check() reads keyLogger on every
    // event.
    ASSERT_EQ(input_->startKeyLogE(0, nullptr), 0);
    input_->setListenerE(&checker);
    // Pressed out of button order on purpose, so that the expected order can come only from the
    // button columns.
    for (int k : {KEY_C, KEY_LEFT, KEY_Z, KEY_UP}) key[k] = 1;
    input_->poll();
    key[KEY_C] = 0;
    key[KEY_UP] = 0;
    key[KEY_DOWN] = 1;
    input_->poll();
    const std::vector<SeenEvent> expected = {{0, kUp, 1}, {0, kLeft, 1}, {0, kZ, 1}, {0, kC, 1},
                                             {0, kUp, 2}, {0, kDown, 1}, {0, kC, 2}};
    EXPECT_EQ(checker.seen, expected);
    const GmKeyLogger& logger = *input_->keyLogger;
    ASSERT_EQ(logger.eventIndex, int(expected.size()));
    for (int i = 0; i < logger.eventIndex; ++i) {
        EXPECT_EQ(logger.events[i].code, expected[i].code) << i;
        EXPECT_EQ(logger.events[i].kind, expected[i].kind) << i;
        // The value is the gap in frames since the previous event. Event 4 is the first of the
        // second poll, one frame after event 3; the others share a frame with their predecessor
        // or, for event 0, with the start.
        EXPECT_EQ(logger.events[i].frames, i == 4 ? 1 : 0) << i;
    }
}

TEST_F(GmInputTest, KeyLoggerLifeAndItsResultCodes) {
    EXPECT_EQ(input_->endKeyLogE(), -3);
    EXPECT_EQ(input_->saveKeyLogE(path("a.log").c_str()), -3);
    ASSERT_EQ(input_->startKeyLogE(0, "ignored when recording"), 0);
    EXPECT_EQ(input_->keyLogger->mode, GmKeyLogger::LOG_RECORD);
    input_->keyLogger->keyDown(kZ); // a log without events could not be replayed
    EXPECT_EQ(input_->saveKeyLogE(nullptr), -3);
    // A failed save leaves the recording in place, so the next call can still write it.
    EXPECT_EQ(input_->saveKeyLogE(path("no/such/folder/a.log").c_str()), -1);
    EXPECT_EQ(input_->saveKeyLogE(path("a.log").c_str()), 0);

    // A replay that cannot be loaded leaves no logger at all.
    writeFile(path("bad.log"), "not a log\n");
    // The recording from above is still held here. Starting a replay drops it even when the new
    // log fails to load, so it has to be saved beforehand.
    EXPECT_EQ(input_->startKeyLogE(1, path("bad.log").c_str()), -1);
    EXPECT_EQ(input_->keyLogger, nullptr);
    EXPECT_EQ(input_->endKeyLogE(), -3);

    ASSERT_EQ(input_->startKeyLogE(1, path("a.log").c_str()), 0);
    EXPECT_EQ(input_->keyLogger->mode, GmKeyLogger::LOG_REPLAY);
    EXPECT_EQ(input_->endKeyLogE(), 0);
    EXPECT_EQ(input_->keyLogger, nullptr);
}

// The report covers every slot, whatever num_sticks and num_buttons say: 3 lines for the joystick,
// 3 sticks of 6 lines and 6 buttons of 2 lines make 3 + 18 + 12 = 33.
TEST_F(GmInputTest, JoystickReportPrintsAllThirtyThreeLines) {
    JOYSTICK_INFO info;
    // Zeroing makes the names not set below null, which the report shows as "(null)".
    std::memset(&info, 0, sizeof info);
    info.flags = 3;
    info.num_buttons = 2;
    info.num_sticks = 1;
    info.stick[0].name = "Stick";
    info.stick[0].num_axis = 2;
    info.stick[0].flags = 5;
    info.stick[0].axis[0].name = "X";
    info.stick[0].axis[1].name = "Y";
    info.button[0].name = "B1";
    info.button[1].name = "B2";
    info.button[1].b = 1;
    ::testing::internal::CaptureStdout();
    printJoystickReport(info);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string head = "joy[0].flags == 3\n"
                             "joy[0].num_buttons == 2\n"
                             "joy[0].num_sticks == 1\n"
                             "joy[0].stick[0].name == Stick\n"
                             "joy[0].stick[0].num_axis == 2\n"
                             "joy[0].stick[0].flags == 5\n"
                             "joy[0].stick[0].axis[0].name == X\n"
                             "joy[0].stick[0].axis[1].name == Y\n"
                             "joy[0].stick[0].axis[2].name == (null)\n"
                             "joy[0].stick[1].name == (null)\n";
    EXPECT_EQ(out.substr(0, head.size()), head);
    const std::string tail = "joy[0].stick[2].axis[2].name == (null)\n"
                             "joy[0].button[0].name == B1\n"
                             "joy[0].button[0].b == 0\n"
                             "joy[0].button[1].name == B2\n"
                             "joy[0].button[1].b == 1\n"
                             "joy[0].button[2].name == (null)\n"
                             "joy[0].button[2].b == 0\n"
                             "joy[0].button[3].name == (null)\n"
                             "joy[0].button[3].b == 0\n"
                             "joy[0].button[4].name == (null)\n"
                             "joy[0].button[4].b == 0\n"
                             "joy[0].button[5].name == (null)\n"
                             "joy[0].button[5].b == 0\n";
    // Guards the subtraction below, which is unsigned: with a shorter output it would wrap round
    // and substr() would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 33);
}

// The main loop polls the devices once per pass and owns them to the end.
TEST_F(GmInputTest, MainLoopPassPollsTheInput) {
    GmMain* main = new GmMain(nullptr);
    // release() hands over ownership, so that the input is not deleted a second time by the
    // fixture.
    main->input = input_.release();
    main->input->setListenerE(&journal_);
    key[KEY_Z] = 1;
    EXPECT_TRUE(main->runPass());
    // Frame 0, because runPass() polls without the helper that advances the counter.
    EXPECT_EQ(journal_.seen, (std::vector<SeenEvent>{{0, kZ, 1}}));
    // Must come before the delete, which takes the input with it.
    main->input->removeListener(&journal_);
    delete main;
}

} // namespace
