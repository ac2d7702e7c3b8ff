// SPDX-License-Identifier: MIT
#include "core/GmTask.h"
#include "gfx/T2DCam.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

namespace {
// Checks how a task's world position becomes a screen pixel through a camera, and that the default
// draw centres a sprite on that pixel. Positions are Allegro 16.16 fixed-point numbers. The tests
// build cameras and tasks without a main object, and a camera at rest puts world (0, 0) at pixel
// (192, 152).
struct ScreenPositionTest : testing::Test {
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
    }
};
} // namespace

TEST_F(ScreenPositionTest, CameraOriginAndRounding) {
    T2DCam cam(nullptr);
    EXPECT_EQ(cam.originX, 192);
    EXPECT_EQ(cam.originY, 152);
    GmTask t(nullptr);
    t.x = itofix(10);
    // Exact in fixed point, so 152 - 3.5 is exactly 148.5 and really tests the rounding of a half.
    t.y = ftofix(-3.5);
    EXPECT_EQ(t.screenX(&cam), itofix(202));
    EXPECT_EQ(fixToPixel(t.screenY(&cam)), 149); // 148.5 rounds up
    EXPECT_EQ(fixToPixel(ftofix(-0.5)), 0);
    EXPECT_EQ(fixToPixel(ftofix(-0.75)), -1);
}

TEST_F(ScreenPositionTest, RotatedAndScaledCamera) {
    T2DCam cam(nullptr);
    cam.x = itofix(100);
    cam.y = itofix(100);
    // Allegro divides a full circle into 256 steps, so 64 is 90 degrees.
    cam.angle = itofix(64); // a quarter turn clockwise
    cam.scale = itofix(2);
    GmTask t(nullptr);
    // The offset (10, 0) turns into (0, 10) and doubles to (0, 20), giving row 152 + 20 = 172.
    t.x = itofix(110);
    t.y = itofix(100);
    // Ten pixels right of the camera turn to twenty pixels below the origin.
    EXPECT_EQ(fixToPixel(t.screenX(&cam)), 192);
    EXPECT_EQ(fixToPixel(t.screenY(&cam)), 172);
}

TEST_F(ScreenPositionTest, DefaultDrawCentresTheSprite) {
    BITMAP* target = create_bitmap_ex(32, 384, 304);
    BITMAP* sprite = create_bitmap_ex(32, 4, 2);
    clear_to_color(target, 0);
    clear_to_color(sprite, makecol32(255, 0, 0));
    T2DCam cam(nullptr);
    GmTask t(nullptr);
    t.x = t.y = 0;
    t.sprite = sprite;
    t.draw(target, &cam);
    // A 4x2 sprite at the origin covers columns 190..193 and rows 151..152.
    EXPECT_EQ(getpixel(target, 190, 151), makecol32(255, 0, 0));
    EXPECT_EQ(getpixel(target, 193, 152), makecol32(255, 0, 0));
    // These three pixels lie just outside the left, right and bottom edges, so a shift or a larger
    // size would show.
    EXPECT_EQ(getpixel(target, 189, 151), 0);
    EXPECT_EQ(getpixel(target, 194, 152), 0);
    EXPECT_EQ(getpixel(target, 190, 153), 0);

    t.sprite = nullptr;
    clear_to_color(target, 0);
    t.draw(target, &cam); // no sprite: nothing drawn
    EXPECT_EQ(getpixel(target, 191, 152), 0);
    destroy_bitmap(sprite);
    destroy_bitmap(target);
}
