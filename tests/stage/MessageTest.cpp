// SPDX-License-Identifier: MIT
#include "core/GmMain.h"
#include "gfx/T2DCam.h"
#include "stage/TMessage.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct MessageTest : testing::Test {
    void SetUp() override {
        ensureHeadlessAllegro();
        // create_bitmap uses the depth set here, so the drawing test compares getpixel with the
        // message colour at 32 bits.
        set_color_depth(32);
        resetSettings();
        camera = T2DCam::createN(&main);
        main.camera = camera;
    }
    GmMain main{nullptr};
    T2DCam* camera = nullptr;
};
} // namespace

TEST_F(MessageTest, LivesItsLifetimePlusOneFramesAndSinksFaster) {
    TMessage* m = TMessage::createN(&main, "FAILED TO SAVE REPLAY DATA", 180);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(main.addChildE(m), 0);
    m->x = m->y = 0;
    EXPECT_EQ(m->w, 0);
    EXPECT_EQ(m->h, 0);
    EXPECT_EQ(m->priority, 100);
    int updates = 0;
    fixed expectedY = 0;
    while (main.head) {
        main.runPass();
        // The pass that empties the list ends the loop before m is read again; it is not counted
        // as an update.
        if (!main.head) break;
        ++updates;
        // The step grows by 1/30 pixel a frame: after three frames y is 1/30 + 2/30 + 3/30 = 0.2.
        // Summing in fixed point keeps the comparison exact.
        expectedY += fixdiv(itofix(updates), itofix(30));
        EXPECT_EQ(m->y, expectedY);
        EXPECT_EQ(m->dead != 0, updates == 181) << "update " << updates;
        ASSERT_LE(updates, 181);
    }
    EXPECT_EQ(updates, 181);
    // n(n + 1)/60 pixels after n frames, within the fixed-point rounding.
    EXPECT_NEAR(fixtof(expectedY), 181.0 * 182.0 / 60.0, 0.05);
}

TEST_F(MessageTest, TextIsCutTo127Characters) {
    std::string longText(200, 'A');
    TMessage* m = TMessage::createN(&main, longText.c_str(), 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->length, 127);
    EXPECT_EQ(std::string(m->text), std::string(127, 'A'));
    EXPECT_EQ(m->lifetime, 5);
    // This message was never added to main, so the test deletes it itself.
    delete m;
}

TEST_F(MessageTest, IsCentredBelowItsPositionThroughTheCamera) {
    TMessage* m = TMessage::createN(&main, "ABCD", 10);
    ASSERT_NE(m, nullptr);
    // Message and camera share a position outside the bitmap's own coordinates, so the text lands
    // at the origin only if the camera offset is subtracted.
    m->x = camera->x = itofix(500);
    m->y = camera->y = itofix(-20);
    BITMAP* target = create_bitmap(384, 304);
    clear_to_color(target, 0);
    m->draw(target, camera);
    // Four 8-pixel glyphs centred on the origin (192, 152), hanging below it.
    int left = 384, right = -1, top = 304, bottom = -1;
    for (int y = 0; y < 304; ++y)
        for (int x = 0; x < 384; ++x)
            if (getpixel(target, x, y) == m->color) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 176);
    EXPECT_LE(right, 207);
    EXPECT_GE(top, 152);
    EXPECT_LE(bottom, 159);
    // If nothing is drawn, left stays 384 and right -1, which pass the four bounds above but fail
    // these two.
    EXPECT_LT(left, 180);
    EXPECT_GT(right, 203);
    destroy_bitmap(target);
    delete m;
}
