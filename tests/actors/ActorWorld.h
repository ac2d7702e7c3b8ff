// SPDX-License-Identifier: MIT
// Shared fixture of the actor tests: headless Allegro, fresh settings and a
// root task with headless graphics (a blank 336 x 272 sprite sheet), a camera
// at the world origin and no sound bank, so tests can create actors, call
// their operations directly or drive whole passes of the main loop.
#pragma once

#include "actors/TShilu.h"
#include "core/Clock.h"
#include "core/GmMain.h"
#include "core/Random.h"
#include "gfx/HeadlessGfx.h"
#include "gfx/T2DCam.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

struct ActorWorld : testing::Test {
    void SetUp() override {
        startHeadlessAllegro();
        settings = freshSettings();
        key[KEY_ESC] = 0;
        main.gfx = headlessGfx().release();
        // Pacing waits for a clock tick; headless, each wait is one tick.
        main.gfx->sleepUntilTick = [](int) { onTimerTick(); };
        main.gfx->spriteSheet = create_bitmap_ex(32, 336, 272);
        clear_to_color(main.gfx->spriteSheet, 0);
        main.camera = T2DCam::createN(&main);
        randSeed(523);
    }

    // Every task of exactly type T, in list order.
    template <class T> std::vector<T*> tasksOf() const {
        std::vector<T*> found;
        for (GmTask* t = main.head; t; t = t->next)
            if (typeid(*t) == typeid(T)) found.push_back(static_cast<T*>(t));
        return found;
    }

    // Adds a task the test made; the root task deletes it at the end.
    template <class T> T* add(T* task) {
        EXPECT_NE(task, nullptr);
        EXPECT_EQ(main.addChildE(task), 0);
        return task;
    }

    // Exactly count burst pieces in the list, all in color and at scale,
    // outlined of them.
    void expectBursts(size_t count, int color, int outlined, fixed scale) const {
        auto pieces = tasksOf<TShilu>();
        ASSERT_EQ(pieces.size(), count);
        int seen = 0;
        for (const TShilu* piece : pieces) {
            EXPECT_EQ(piece->color, color);
            EXPECT_EQ(piece->scale, scale);
            seen += piece->outline;
        }
        EXPECT_EQ(seen, outlined);
    }

    // The next n values of random stream 0, leaving the stream where it was.
    static std::vector<int> peekRandom(int seed, int skip, int n) {
        randSeed(seed);
        for (int i = 0; i < skip; ++i) randNext(0);
        std::vector<int> values;
        for (int i = 0; i < n; ++i) values.push_back(randNext(0));
        randSeed(seed);
        for (int i = 0; i < skip; ++i) randNext(0);
        return values;
    }

    GmSettings* settings = nullptr;
    GmMain main{nullptr};
};

// The cell's place on the sheet.
inline std::pair<int, int> cellOrigin(BITMAP* cell) {
    return {cell->x_ofs, cell->y_ofs};
}
