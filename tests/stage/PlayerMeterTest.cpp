// SPDX-License-Identifier: MIT
#include "actors/TPlayer.h"
#include "core/GmMain.h"
#include "gfx/HeadlessGfx.h"
#include "gfx/T2DCam.h"
#include "stage/TPlayerMeter.h"

#include <gtest/gtest.h>

namespace {
// Checks the player's charge meter through its fields and through the pixels it draws. SetUp
// builds a headless game around one player, and show() poses that player, updates the meter and
// draws it alone on a cleared 384 x 304 bitmap. Pixels are read relative to (192, 152), the middle
// of that bitmap, where the world origin lands.
constexpr int kCx = 192, kCy = 152;

struct PlayerMeterTest : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        freshSettings();
        main.gfx = headlessGfx().release();
        main.gfx->spriteSheet = create_bitmap_ex(32, 336, 272);
        main.camera = T2DCam::createN(&main);
        player = TPlayer::createN(&main);
        ASSERT_NE(player, nullptr);
        // No test creates a meter: it arrives with the player, so findTask has to come after this.
        ASSERT_EQ(main.addChildE(player), 0);
        meter = main.findTask<TPlayerMeter>();
        ASSERT_NE(meter, nullptr);
        target = create_bitmap_ex(32, 384, 304);
    }
    // Runs even when an ASSERT ends SetUp early; target is then still null, which destroy_bitmap
    // accepts.
    void TearDown() override { destroy_bitmap(target); }
    // Copies the player's charge at the world origin and draws the meter alone.
    void show(fixed charge) {
        player->x = player->y = 0;
        player->charge = charge;
        // The meter draws from its own copy of position and charge, so update() must come between
        // posing the player and drawing.
        meter->update();
        clear_to_color(target, 0);
        meter->draw(target, main.camera);
    }
    int at(int dx, int dy) const { return getpixel(target, kCx + dx, kCy + dy); }
    int litPixels() const {
        int lit = 0;
        for (int y = 0; y < target->h; ++y)
            for (int x = 0; x < target->w; ++x) lit += getpixel(target, x, y) != 0;
        return lit;
    }
    GmMain main{nullptr};
    TPlayer* player = nullptr;
    TPlayerMeter* meter = nullptr;
    BITMAP* target = nullptr;
};
} // namespace

TEST_F(PlayerMeterTest, IsAddedByThePlayerAboveItAndNeverCollides) {
    EXPECT_EQ(meter->priority, 9000);
    EXPECT_EQ(meter->numVertices, 16);
    EXPECT_EQ(meter->w, 0);
    EXPECT_EQ(main.head, meter);
}

TEST_F(PlayerMeterTest, NothingShowsUpToACharge2Point5Exclusive) {
    // Charges are 16.16 fixed point: fixed(127) is the raw value 127 / 65536, about 0.002, not a
    // charge of 127.
    for (fixed charge : {fixed(0), fixed(127), ftofix(2.49)}) {
        show(charge);
        EXPECT_EQ(litPixels(), 0) << charge;
    }
    show(ftofix(2.5));
    EXPECT_GT(litPixels(), 0);
}

TEST_F(PlayerMeterTest, HalfChargeIsALightHalfDiscOnTheLeft) {
    show(itofix(500));
    EXPECT_EQ(meter->vertices[0].x, 0);
    EXPECT_EQ(meter->vertices[1].x, 0);
    // Vertices 1 to 15 follow the arc of radius 16 from top to bottom by way of the left. That is
    // 14 steps over 180 degrees, so vertex 8, seven steps in, lies at (-16, 0).
    EXPECT_EQ(meter->vertices[1].y, itofix(-16));
    EXPECT_EQ(meter->vertices[15].x, 0);
    EXPECT_EQ(meter->vertices[15].y, itofix(16));
    EXPECT_EQ(meter->vertices[8].x, itofix(-16));
    const int fill = makecol(158, 168, 158), rim = makecol(200, 210, 200);
    EXPECT_EQ(at(-8, 0), fill);
    EXPECT_EQ(at(-8, -8), fill);
    EXPECT_EQ(at(-8, 8), fill);
    EXPECT_EQ(at(8, 0), 0);
    EXPECT_EQ(at(-16, 0), rim);
    // The two radii closing the half disc lie on the vertical through the centre.
    EXPECT_EQ(at(0, -10), rim);
    EXPECT_EQ(at(0, 10), rim);
}

TEST_F(PlayerMeterTest, FullChargeIsADarkDiscRimIncluded) {
    show(itofix(1000));
    const int dark = makecol(70, 80, 70);
    // The first element spells out std::pair so that the bare braces after it can take its type.
    for (auto [dx, dy] : {std::pair{8, 0}, {-8, 0}, {0, 8}, {0, -8}, {0, -16}})
        EXPECT_EQ(at(dx, dy), dark) << dx << "," << dy;
    EXPECT_EQ(at(18, 0), 0);
}

TEST_F(PlayerMeterTest, FollowsThePlayerAndKeepsItsLastStateWithoutOne) {
    player->x = itofix(50);
    player->y = itofix(60);
    player->charge = itofix(300);
    meter->update();
    EXPECT_EQ(meter->x, itofix(50));
    EXPECT_EQ(meter->charge, itofix(300));
    const FixedPoint corner = meter->vertices[15];
    // Unlinked before the delete, so that main is not left holding a pointer to a freed player.
    // The update below then has to manage on the meter's own values.
    main.removeChildE(player);
    delete player;
    EXPECT_NE(meter->dead, 0);
    meter->update();
    EXPECT_EQ(meter->frameCount, 2);
    EXPECT_EQ(meter->y, itofix(60));
    EXPECT_EQ(meter->charge, itofix(300));
    EXPECT_EQ(meter->vertices[15].x, corner.x);
    EXPECT_EQ(meter->vertices[15].y, corner.y);
}
