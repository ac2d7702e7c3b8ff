// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "core/GmMain.h"
#include "gfx/T2DCam.h"
#include "gfx/T2DPoly.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Draws T2DPoly shapes through a T2DCam into a 384x304 bitmap, checks which pixels light up, and
// then tests how the camera follows a player. SetUp starts Allegro before it creates the bitmap,
// the camera and the shape, and TearDown frees all three. Positions and scales are 16.16 fixed
// point, 64 angle units make a quarter turn, and y grows downward. Pixels stay lit between draws,
// so a test that counts them again clears the target first.
struct Shapes : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        settings = freshSettings();
        target = create_bitmap_ex(32, 384, 304);
        clear_to_color(target, 0);
        camera = T2DCam::createN(nullptr);
        poly = new T2DPoly(nullptr);
    }
    void TearDown() override {
        delete poly;
        delete camera;
        destroy_bitmap(target);
    }
    // The corners go round the square in order, so joining neighbours gives its sides and not its
    // diagonals.
    void square(fixed half) {
        fixed corners[4][2] = {{half, half}, {-half, half}, {-half, -half}, {half, -half}};
        poly->numVertices = 4;
        for (int i = 0; i < 4; ++i) poly->vertices[i] = {corners[i][0], corners[i][1]};
    }
    // Scans row by row and takes any colour but 0 as lit, so an expected list must be ordered by y
    // and then x.
    std::vector<std::pair<int, int>> litPixels() const {
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < target->h; ++y)
            for (int x = 0; x < target->w; ++x)
                if (getpixel(target, x, y)) lit.push_back({x, y});
        return lit;
    }
    bool lit(int x, int y) const { return getpixel(target, x, y) != 0; }
    GmSettings* settings;
    BITMAP* target;
    T2DCam* camera;
    T2DPoly* poly;
};
} // namespace

TEST_F(Shapes, CameraStartsAtTheWorldOriginOnTheImageCentre) {
    // Half of the 384x304 image: 192 and 152.
    EXPECT_EQ(camera->originX, 192);
    EXPECT_EQ(camera->originY, 152);
    EXPECT_EQ(camera->x, 0);
    EXPECT_EQ(camera->y, 0);
    EXPECT_EQ(camera->scale, itofix(1));
    EXPECT_EQ(camera->angle, 0);
    EXPECT_EQ(camera->priority, 9900);
    EXPECT_EQ(camera->numVertices, 0);
    EXPECT_EQ(poly->x, 0);
    EXPECT_EQ(poly->priority, 5000);
    EXPECT_EQ(poly->outline, 1);
    EXPECT_EQ(poly->color, makecol(255, 255, 255));
}

TEST_F(Shapes, CornersGoThroughTheShapeAndTheCamera) {
    // The shape scales and turns a corner about its own position; the camera then subtracts its
    // position, turns, zooms and adds (192, 152). In the first case (-20, 20) from (100, 100) is
    // (80, 120) in the world, 80 left of the camera, so column 112. In the fourth, (10, 0) turns
    // to (0, 10) and doubles to (0, 20), so row 172.
    struct Case {
        fixed x, y, angle, scale;
        fixed camX, camY, camAngle, camScale;
        fixed vx, vy;
        int px, py;
    } cases[] = {
        // A quarter turn at twice the size: (10, 10) turns to (-20, 20) about (100, 100).
        {itofix(100), itofix(100), itofix(64), itofix(2), itofix(160), itofix(120), 0, itofix(1),
         itofix(10), itofix(10), 112, 152},
        // Halves round upward: +0.5 lands one pixel right, -0.5 on the origin.
        {0, 0, 0, itofix(1), 0, 0, 0, itofix(1), ftofix(0.5), 0, 193, 152},
        {0, 0, 0, itofix(1), 0, 0, 0, itofix(1), ftofix(-0.5), 0, 192, 152},
        // The camera's own quarter turn and zoom act about its position.
        {itofix(10), 0, 0, itofix(1), 0, 0, itofix(64), itofix(2), 0, 0, 192, 172},
        {itofix(10), itofix(5), 0, itofix(1), itofix(10), itofix(5), itofix(32), itofix(3), 0, 0,
         192, 152},
    };
    for (const auto& c : cases) {
        poly->x = c.x;
        poly->y = c.y;
        poly->angle = c.angle;
        poly->scale = c.scale;
        camera->x = c.camX;
        camera->y = c.camY;
        camera->angle = c.camAngle;
        camera->scale = c.camScale;
        // A single corner draws a single pixel, which shows exactly where the transform put it.
        poly->numVertices = 1;
        poly->vertices[0] = {c.vx, c.vy};
        clear_to_color(target, 0);
        poly->draw(target, camera);
        std::vector<std::pair<int, int>> expected{{c.px, c.py}};
        EXPECT_EQ(litPixels(), expected);
    }
}

TEST_F(Shapes, OutlineAndFill) {
    poly->x = itofix(160);
    poly->y = itofix(120);
    camera->x = itofix(160);
    camera->y = itofix(120);
    square(itofix(10));
    poly->draw(target, camera);
    // The closed outline: all four edges, nothing inside.
    for (int i = -10; i <= 10; ++i) {
        EXPECT_TRUE(lit(192 + i, 142) && lit(192 + i, 162) && lit(182, 152 + i) &&
                    lit(202, 152 + i))
            << i;
    }
    EXPECT_FALSE(lit(192, 152));
    // Each side spans 21 pixels and the corners are shared: 4 * 21 - 4 = 80.
    EXPECT_EQ(litPixels().size(), 80u);

    clear_to_color(target, 0);
    poly->outline = 0;
    poly->color = makecol(0, 255, 0);
    poly->draw(target, camera);
    EXPECT_EQ(getpixel(target, 192, 152), makecol(0, 255, 0));
    // The square covers columns 182 to 202 and rows 142 to 162, so these two points lie one pixel
    // outside the fill.
    EXPECT_FALSE(lit(181, 152));
    EXPECT_FALSE(lit(192, 163));
}

TEST_F(Shapes, FewCornersDrawAPointALineOrNothing) {
    camera->x = camera->y = 0;
    poly->numVertices = 0;
    poly->draw(target, camera);
    EXPECT_TRUE(litPixels().empty());

    poly->numVertices = 2;
    poly->vertices[0] = {0, 0};
    poly->vertices[1] = {itofix(5), 0};
    poly->draw(target, camera);
    // Both ends of the line are drawn: columns 192 to 197.
    EXPECT_EQ(litPixels().size(), 6u);

    // Counts outside 0..16 are refused rather than read past the corners.
    clear_to_color(target, 0);
    for (int count : {-1, 17}) {
        poly->numVertices = count;
        poly->draw(target, camera);
    }
    EXPECT_TRUE(litPixels().empty());
}

TEST_F(Shapes, DefaultUpdateMovesAlongTheHeading) {
    poly->speed = itofix(2);
    poly->angle = itofix(64);
    poly->update();
    // Heading 64 points straight down, so two steps at speed 2 give y = 4 and leave x at 0. An
    // update also sets the size from the scale, 32 at 1 and 16 at one half.
    poly->update();
    EXPECT_EQ(poly->x, 0);
    EXPECT_EQ(poly->y, itofix(4));
    EXPECT_EQ(poly->w, itofix(32));
    EXPECT_EQ(poly->h, itofix(32));
    poly->scale = ftofix(0.5);
    poly->update();
    EXPECT_EQ(poly->w, itofix(16));
}

TEST_F(Shapes, CameraWithoutPlayerStaysPut) {
    GmMain main(nullptr);
    T2DCam* cam = T2DCam::createN(&main);
    cam->update();
    EXPECT_EQ(cam->x, 0);
    EXPECT_EQ(cam->y, 0);
    EXPECT_EQ(cam->scale, itofix(1));
    delete cam;
}

TEST_F(Shapes, FollowTrailsThePlayerByOneFrame) {
    // Without the free camera x is 160 whatever the player's x, and y is the player's 1000 less
    // the 2 passed last. On screen that puts the player at column 40 - 160 + 192 = 72.
    camera->follow(itofix(40), itofix(1000), itofix(2));
    EXPECT_EQ(camera->x, itofix(160));
    EXPECT_EQ(camera->y, itofix(998));
    EXPECT_EQ(camera->scale, itofix(1));
    // The player at (40, 1000) is drawn two rows below the image's middle.
    GmTask player(nullptr);
    player.x = itofix(40);
    player.y = itofix(1000);
    EXPECT_EQ(fixToPixel(player.screenY(camera)), 152 + 2);
    EXPECT_EQ(fixToPixel(player.screenX(camera)), 32 + 40);
}

TEST_F(Shapes, FreeCameraSitsOnThePlayerAndZoomsWithTheWheel) {
    settings->freeCamera = -1;
    // The zoom is 1 + wheel / 20, so 20 doubles the picture, -10 halves it and -20 brings it to 0.
    struct Case {
        int wheel;
        fixed scale;
    } cases[] = {{0, itofix(1)}, {20, itofix(2)}, {-20, 0}, {1, ftofix(1.05)}, {-10, ftofix(0.5)}};
    for (auto c : cases) {
        mouse_z = c.wheel;
        camera->follow(itofix(40), itofix(1000), itofix(2));
        EXPECT_EQ(camera->scale, c.scale) << c.wheel;
        EXPECT_EQ(camera->x, itofix(40));
        EXPECT_EQ(camera->y, itofix(1000));
    }
    // At zoom 0 every corner lands on the origin.
    mouse_z = -20;
    camera->follow(0, 0, 0);
    square(itofix(50));
    poly->x = itofix(7);
    poly->draw(target, camera);
    std::vector<std::pair<int, int>> origin{{192, 152}};
    EXPECT_EQ(litPixels(), origin);
    // mouse_z is an Allegro global that outlives this test, so it goes back to its neutral value.
    mouse_z = 0;
    // A wheel value of 2000000 would mean a zoom near 100001, beyond the 32767 that 16.16 can
    // hold, so the result stops at the largest fixed value.
    EXPECT_EQ(T2DCam::wheelZoom(2000000), 0x7FFFFFFF);
}
