// SPDX-License-Identifier: MIT
#include "ActorWorld.h"
#include "actors/TPlayer.h"
#include "input/GmInput.h"

namespace {
// A world with input devices and a player already falling at 2 pixels a frame. The camera starts
// at (7, 8), a place that following the player would not give, so a camera that did not move can
// be told from one that did.
struct CameraFollowTest : ActorWorld {
    void SetUp() override {
        ActorWorld::SetUp();
        main.input = new GmInput;
        player = add(TPlayer::createN(&main));
        player->y = itofix(1000);
        player->vy = itofix(2);
        main.camera->x = itofix(7);
        main.camera->y = itofix(8);
    }
    TPlayer* player = nullptr;
};
} // namespace

TEST_F(CameraFollowTest, TrailsThePlayerByOneFramesFall) {
    // Off the middle on purpose: the camera's x must still come out as 160, and only its height
    // follows the player, 1000 - 2 = 998.
    player->x = itofix(40);
    main.camera->update();
    EXPECT_EQ(main.camera->x, itofix(160));
    EXPECT_EQ(main.camera->y, itofix(998));
    EXPECT_EQ(main.camera->scale, itofix(1));
}

TEST_F(CameraFollowTest, StaysWithoutAPlayerOrWithoutInputDevices) {
    delete main.input;
    main.input = nullptr;
    main.camera->update();
    EXPECT_EQ(main.camera->x, itofix(7));
    EXPECT_EQ(main.camera->y, itofix(8));

    // The devices come back before the player goes, so that the second half tests the missing
    // player alone.
    main.input = new GmInput;
    main.removeChildE(player);
    delete player;
    main.camera->update();
    EXPECT_EQ(main.camera->x, itofix(7));
    EXPECT_EQ(main.camera->y, itofix(8));
}

TEST_F(CameraFollowTest, APassNotesThePlayerAndMovesTheCameraAfterTheUpdates) {
    main.runPass();
    EXPECT_EQ(main.player, player);
    // The player fell once more in the pass; the camera trails its new height.
    EXPECT_EQ(main.camera->y, player->y - player->vy);
}
