// SPDX-License-Identifier: MIT
#include "ActorWorld.h"
#include "actors/TDBul.h"
#include "actors/TPBul.h"
#include "actors/TPlayer.h"
#include "actors/TShilu.h"
#include "actors/TZakoRed.h"
#include "input/GmInput.h"
#include "stage/TPlayerMeter.h"

namespace {
// A quarter pixel is what a held direction adds to the speed each frame, and also the speed below
// which friction ends in a stop. One and a half is the top sideways speed, reached after six such
// steps.
constexpr fixed kQuarter = 0x4000;
constexpr fixed kOneAndHalf = 0x18000;

// Puts one player into the world and drives it by key events and single updates. Key presses and
// releases act at once where they start a jump or fire, while speed, charge and pose change in
// update, so the order of the two matters in these tests.
struct PlayerTest : ActorWorld {
    void SetUp() override {
        ActorWorld::SetUp();
        player = add(TPlayer::createN(&main));
    }
    // Values of a field after each of n updates.
    template <class F> std::vector<fixed> track(int n, F field) {
        std::vector<fixed> seen;
        for (int i = 0; i < n; ++i) {
            player->update();
            seen.push_back(field());
        }
        return seen;
    }
    void chargeFully() {
        player->keyDown(KEY_Z);
        // Charge grows by 100 per update. A failed ASSERT here leaves only this helper, not the
        // test that called it.
        for (int i = 0; i < 10; ++i) player->update();
        ASSERT_EQ(player->charge, itofix(1000));
    }
    // The bullet is not in the task list yet: the caller has to add it or delete it.
    TDBul* enemyShot() { return TDBul::createN(&main, player->x, player->y, 0, 0, 0, itofix(3)); }
    TPlayer* player = nullptr;
};
} // namespace

TEST_F(PlayerTest, StartsAboveTheFieldWithItsCellsAndMeter) {
    EXPECT_EQ(player->x, itofix(160));
    // The bit pattern of -32000.0 in 16.16, compared as unsigned because the constant does not fit
    // a signed int.
    EXPECT_EQ(static_cast<unsigned>(player->y), 0x83000000u);
    EXPECT_EQ(player->w, itofix(12));
    EXPECT_EQ(player->h, itofix(12));
    EXPECT_EQ(player->lives, 3);
    EXPECT_EQ(player->priority, 1000);
    EXPECT_EQ(cellOrigin(player->cells[0]), std::make_pair(0, 16));
    EXPECT_EQ(cellOrigin(player->cells[9]), std::make_pair(144, 16));
    // The cells lie ten to a row, 16 pixels apart, starting at y 16: number 17 is column 7 of the
    // second row, (112, 32).
    EXPECT_EQ(cellOrigin(player->cells[17]), std::make_pair(112, 32));
    EXPECT_EQ(cellOrigin(player->cells[29]), std::make_pair(144, 48));
    EXPECT_EQ(player->sprite, player->cells[8]);
    EXPECT_EQ(tasksOf<TPlayerMeter>().size(), 1u);
}

TEST_F(PlayerTest, CreationFailsWithoutASheetOrWhenTheMeterIsRefused) {
    BITMAP* sheet = main.gfx->spriteSheet;
    main.gfx->spriteSheet = nullptr;
    EXPECT_EQ(TPlayer::createN(&main), nullptr);
    main.gfx->spriteSheet = sheet;

    while (main.taskCount < GmMain::kMaxTasks) main.addChildE(new GmTask(&main));
    // Built on the stack and initialised directly, since createN would only give a null pointer
    // and not the error code. The player itself is not added; it is its meter that the full list
    // turns away.
    TPlayer second(&main);
    EXPECT_EQ(second.init(), -4);
    EXPECT_EQ(main.taskCount, GmMain::kMaxTasks);
}

TEST_F(PlayerTest, DestructorLeavesTheReceiverSeatAndRetiresTheMeter) {
    main.input = new GmInput;
    main.input->setListenerE(player);
    // Fetched before the player goes. The destructor only flags the meter and leaves it in the
    // list, so the pointer may still be read afterwards.
    TPlayerMeter* meter = tasksOf<TPlayerMeter>().front();
    main.removeChildE(player);
    delete player;
    EXPECT_EQ(main.input->listener, nullptr);
    EXPECT_NE(meter->dead, 0);
}

TEST_F(PlayerTest, SidewaysSpeedRampsUpAndFrictionStopsIt) {
    player->keyDown(KEY_RIGHT);
    EXPECT_EQ(track(7, [&] { return player->vx; }),
              (std::vector<fixed>{0x4000, 0x8000, 0xC000, 0x10000, 0x14000, 0x18000, 0x18000}));
    player->keyUp(KEY_RIGHT);
    player->update();
    // 0xF333 is about 0.95. After 35 such frames 1.5 has fallen to about 0.249, just under a
    // quarter, and the next update sets it to 0.
    EXPECT_EQ(player->vx, fixmul(kOneAndHalf, 0xF333));
    for (int i = 1; i < 35; ++i) player->update();
    EXPECT_GT(player->vx, 0);
    EXPECT_LT(player->vx, kQuarter);
    player->update();
    EXPECT_EQ(player->vx, 0);
}

// The two pushes cancel, which leaves friction to be seen alone. Speeds from 0 to a quarter, both
// included, stay as they are, while a slow leftward one is stopped at once: 0x1000 stays 0x1000,
// but -0x1000 becomes 0.
TEST_F(PlayerTest, BothDirectionsHeldApplyFrictionOnlyOutsideZeroToAQuarter) {
    struct Case {
        fixed before, after;
    } cases[] = {{0x1000, 0x1000},
                 {kQuarter, kQuarter},
                 {0x8000, fixmul(0x8000, 0xF333)},
                 {-0x8000, fixmul(-0x8000, 0xF333)},
                 {-0x1000, 0}};
    player->keyDown(KEY_LEFT);
    player->keyDown(KEY_RIGHT);
    for (const Case& c : cases) {
        player->vx = c.before;
        player->update();
        EXPECT_EQ(player->vx, c.after) << c.before;
    }
}

TEST_F(PlayerTest, WallsStopTheSidewaysMotion) {
    // 319.5 plus 1.5 would be 321, so the wall at 320 must hold the player and clear the speed. On
    // the other side 0.125 less a first step of 0.25 would fall below 0.
    player->x = itofix(319) + 0x8000;
    player->vx = kOneAndHalf;
    player->keyDown(KEY_RIGHT);
    player->update();
    EXPECT_EQ(player->x, itofix(320));
    EXPECT_EQ(player->vx, 0);
    player->keyUp(KEY_RIGHT);
    player->keyDown(KEY_LEFT);
    player->x = 0x2000;
    player->update();
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->vx, 0);
}

TEST_F(PlayerTest, JumpWhileHoldingADirectionSetsFullSpeedAtOnce) {
    player->vx = itofix(1);
    player->keyDown(KEY_LEFT);
    player->keyDown(KEY_X);
    // No update has run: the key press itself sets the speed, and the held direction overrides the
    // old motion to the right.
    EXPECT_EQ(player->vx, -kOneAndHalf);
    EXPECT_EQ(player->jumpTimer, 1);
    expectBursts(1, makecol(255, 255, 255), 1, itofix(1));
}

TEST_F(PlayerTest, ARiseLasts23FramesAndANewPressStartsAnother) {
    player->update();
    player->keyDown(KEY_X);
    // X stays down all the time, yet the rise ends after 23 frames and gravity adds 0x2000, an
    // eighth, to each frame from then on. Holding the key does not prolong it.
    auto vy = track(25, [&] { return player->vy; });
    for (int i = 0; i < 23; ++i) EXPECT_EQ(vy[i], -kOneAndHalf) << i;
    EXPECT_EQ(vy[23], -kOneAndHalf + 0x2000);
    EXPECT_EQ(vy[24], -kOneAndHalf + 0x4000);
    player->keyUp(KEY_X);
    player->keyDown(KEY_X);
    player->update();
    EXPECT_EQ(player->vy, -kOneAndHalf);
    // Falling speed is capped at 1.5 without a charge.
    player->keyUp(KEY_X);
    // Letting go of X ends the rise. If its other 22 frames were still to come, only 8 of these 30
    // updates would have gravity and the speed would be -0.5; as it is, 24 steps of an eighth lead
    // from -1.5 to 1.5.
    EXPECT_EQ(track(30, [&] { return player->vy; }).back(), kOneAndHalf);
}

TEST_F(PlayerTest, FallingPastTheBottomWrapsToTheTop) {
    player->y = itofix(31999);
    // One step of gravity below 1.0, so the update makes the speed exactly 1 and the height
    // exactly 32000, the first value that wraps. The wrap also clears the fall.
    player->vy = itofix(1) - 0x2000;
    player->update();
    EXPECT_EQ(player->y, 0);
    EXPECT_EQ(player->vy, 0);
    EXPECT_EQ(player->jumpTimer, 0);
}

TEST_F(PlayerTest, ChargingSpeedsTheFallAndAllButStopsSidewaysMotion) {
    // The first value is 8192 * 1.25 = 10240. In the seventh frame 115290 + 8192 = 123482 is still
    // under the cap of 147456, so it is multiplied and ends above it at 154352; the eighth starts
    // from 162544 and is set to the cap without multiplying.
    player->keyDown(KEY_Z);
    // Gravity, then times 1.25 on the raw value; 2.25 caps the fall from the
    // frame it is reached before the multiplication.
    EXPECT_EQ(
        track(9, [&] { return player->vy; }),
        (std::vector<fixed>{10240, 23040, 39040, 59040, 84040, 115290, 154352, 147456, 147456}));
    player->keyDown(KEY_RIGHT);
    // Forty updates are enough for push and slowing to balance, at well under half of the usual
    // 1.5.
    fixed settled = track(40, [&] { return player->vx; }).back();
    EXPECT_GT(settled, ftofix(0.58));
    EXPECT_LT(settled, ftofix(0.59));
}

TEST_F(PlayerTest, AFullChargeReleasedFiresOneArrowAndShowsTheReleasedPose) {
    player->vx = -kOneAndHalf;
    player->keyDown(KEY_DOWN);
    chargeFully();
    const int chargingCell = player->spriteIndex;
    EXPECT_EQ(chargingCell, 20 + 5 + 3);
    // The release fires at once, with no update between, so the arrow must have the player's
    // present place and speed. Its angle is left, 128, tilted down by 32.
    player->keyUp(KEY_Z);
    auto shots = tasksOf<TPBul>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->angle, itofix(96));
    EXPECT_EQ(shots[0]->speed, itofix(12));
    EXPECT_EQ(shots[0]->x, player->x);
    EXPECT_EQ(shots[0]->y, player->y);
    EXPECT_EQ(shots[0]->carrierVx, player->vx);
    EXPECT_EQ(shots[0]->carrierVy, player->vy);

    std::vector<fixed> charges;
    for (int frame = 0; frame < 9; ++frame) {
        // Read before the update, which picks the pose from the charge it finds and then halves
        // it. So the pose still shows in the frame that takes the charge from 1 to 0, eight frames
        // in all, and the ninth has a normal pose again.
        bool released = player->charge > 0;
        player->update();
        charges.push_back(player->charge);
        if (released) {
            EXPECT_EQ(player->sprite, player->cells[chargingCell + 1]) << frame;
        }
    }
    EXPECT_EQ(charges, (std::vector<fixed>{127, 63, 31, 15, 7, 3, 1, 0, 0}));
    EXPECT_NE(player->sprite, player->cells[chargingCell + 1]);
}

TEST_F(PlayerTest, NoArrowWithoutAFullChargeOrAfterAJump) {
    player->keyDown(KEY_C);
    for (int i = 0; i < 9; ++i) player->update();
    // One update short of a full charge, so letting go fires nothing. C charges just as Z does.
    EXPECT_EQ(player->charge, itofix(900));
    player->keyUp(KEY_C);
    EXPECT_TRUE(tasksOf<TPBul>().empty());

    chargeFully();
    // Jumping gives up a full charge, so the release that follows has nothing to fire.
    player->keyDown(KEY_X);
    player->keyUp(KEY_Z);
    EXPECT_TRUE(tasksOf<TPBul>().empty());
}

TEST_F(PlayerTest, ShotAngleFollowsFacingAndAim) {
    struct Case {
        fixed vx;
        bool up, down;
        fixed angle;
    } cases[] = {
        {kOneAndHalf, false, false, 0},
        {kOneAndHalf, true, false, itofix(-32)},
        {kOneAndHalf, false, true, itofix(32)},
        {kOneAndHalf, true, true, 0},
        {-kOneAndHalf, false, false, itofix(128)},
        {-kOneAndHalf, true, false, itofix(160)},
        {-kOneAndHalf, false, true, itofix(96)},
        {-kOneAndHalf, true, true, itofix(128)},
    };
    // Angles grow clockwise on screen, as y grows downwards. Aiming up therefore takes 32 away
    // when facing right but adds 32 when facing left, and both aims together cancel. The buttons
    // are set directly, without a direction, so friction slows the player but keeps its facing.
    for (const Case& c : cases) {
        player->buttons = (c.up ? TPlayer::AIM_UP : 0) | (c.down ? TPlayer::AIM_DOWN : 0);
        player->vx = c.vx;
        player->update();
        EXPECT_EQ(player->shotAngle, c.angle) << c.vx << " " << c.up << c.down;
    }
    // Standing still keeps the last facing.
    player->buttons = 0;
    player->vx = 0;
    player->update();
    EXPECT_EQ(player->shotAngle, itofix(128));
}

TEST_F(PlayerTest, AHitCostsALifeAndLeavesItUntouchableFor181Frames) {
    TDBul* shot = enemyShot();
    player->collide(shot);
    EXPECT_EQ(player->lives, 2);
    EXPECT_EQ(player->hitState, 1);
    EXPECT_EQ(player->w, 0);
    expectBursts(1, makecol(255, 255, 128), 0, itofix(4));

    player->update();
    // One piece came with the hit, and the first update after it adds 16. That happens once: the
    // count is still 17 at the end, when only the player has been updated and the pieces have not
    // aged.
    ASSERT_EQ(tasksOf<TShilu>().size(), 17u);
    EXPECT_EQ(tasksOf<TShilu>().front()->color, makecol(220, 240, 240));
    EXPECT_EQ(tasksOf<TShilu>().front()->scale, itofix(3));
    // With the update above this makes 180, and the box is still empty; one more restores it and
    // resets state and timer.
    for (int i = 2; i <= 180; ++i) player->update();
    EXPECT_EQ(player->w, 0);
    EXPECT_EQ(player->hitTimer, 180);
    player->update();
    EXPECT_EQ(player->w, itofix(12));
    EXPECT_EQ(player->hitState, 0);
    EXPECT_EQ(player->hitTimer, 0);
    EXPECT_EQ(tasksOf<TShilu>().size(), 17u);

    // Enemies and the player's own arrows do nothing to it.
    TZakoRed* enemy = TZakoRed::createN(&main, 0, 0);
    player->collide(enemy);
    EXPECT_EQ(player->lives, 2);
    // Neither the enemy nor the shot was put into the list, so the test has to free them.
    delete enemy;
    delete shot;
}

TEST_F(PlayerTest, TwoEnemyBulletsInOnePassCostOneLife) {
    add(enemyShot());
    add(enemyShot());
    main.checkCollisions();
    EXPECT_EQ(player->lives, 2);
    // One burst from the first bullet, one from the player; the second bullet
    // no longer meets the player's emptied box.
    EXPECT_EQ(tasksOf<TShilu>().size(), 2u);
}

// The death takes three passes. The first flags the player, which stays in the list with
// main.player still set; the second removes it, and its destructor flags the meter; the third
// removes the meter.
TEST_F(PlayerTest, TheLastLifeEndsThePlayerAfterOneMoreFrame) {
    player->lives = 1;
    TDBul* shot = enemyShot();
    player->collide(shot);
    delete shot;
    main.runPass();
    EXPECT_NE(player->dead, 0);
    EXPECT_EQ(main.player, player);
    EXPECT_EQ(tasksOf<TShilu>().size(), 17u);
    main.runPass();
    EXPECT_EQ(main.player, nullptr);
    EXPECT_TRUE(tasksOf<TPlayer>().empty());
    main.runPass();
    EXPECT_TRUE(tasksOf<TPlayerMeter>().empty());
}

TEST_F(PlayerTest, DrawsLifeDotsAndBlinksWhileHit) {
    BITMAP* target = create_bitmap_ex(32, 384, 304);
    // Fills the whole sheet with one colour, so any cell drawn shows up as that colour at the
    // centre.
    clear_to_color(main.gfx->spriteSheet, makecol(10, 20, 30));
    player->x = player->y = 0;
    player->vx = player->vy = 0;
    player->age = 0;
    player->lives = 1;
    clear_to_color(target, 0);
    player->draw(target, main.camera);
    // Life 0 at age 0 sits 14 pixels right of the centre (192, 152).
    EXPECT_EQ(getpixel(target, 206, 152), makecol(140, 150, 140));
    EXPECT_EQ(getpixel(target, 192, 152), makecol(10, 20, 30));
    // Outer dots trail the motion: with vx 0.5 the third sits at 20 - 3 = 17,
    // covering columns up to 17 + 2 beside the centre, not 20 + 2.
    player->lives = 3;
    player->vx = ftofix(0.5);
    clear_to_color(target, 0);
    player->draw(target, main.camera);
    EXPECT_EQ(getpixel(target, 192 + 19, 152), makecol(140, 150, 140));
    EXPECT_EQ(getpixel(target, 192 + 20, 152), 0);

    // While hit, the player is left out at odd ages and drawn at even ones. No lives are left
    // here, so no dot can be mistaken for the sprite.
    player->hitState = 1;
    player->age = 1;
    player->lives = 0;
    clear_to_color(target, 0);
    player->draw(target, main.camera);
    EXPECT_EQ(getpixel(target, 192, 152), 0);
    player->age = 2;
    player->draw(target, main.camera);
    EXPECT_EQ(getpixel(target, 192, 152), makecol(10, 20, 30));
    destroy_bitmap(target);
}
