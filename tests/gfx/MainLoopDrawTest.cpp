// SPDX-License-Identifier: MIT
#include "HeadlessGfx.h"
#include "core/Clock.h"
#include "core/GmMain.h"
#include "gfx/T2DCam.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<BITMAP*> gTargets;

void tickOnSleep(int /*seenMs*/) {
    onTimerTick();
}

// Records the bitmap it is drawn into and paints a pixel there; the filtering
// one also runs the glow filter, as the background does.
class DrawProbe : public GmTask {
  public:
    DrawProbe(GmMain* owner, int prio, bool filters) : GmTask(owner), filters(filters) {
        priority = prio;
    }
    void draw(BITMAP* target, T2DCam*) override {
        gTargets.push_back(target);
        putpixel(target, 100, 100, makecol(255, 255, 255));
        if (filters) owner->gfx->applyFilter();
    }
    bool filters;
};
} // namespace

TEST(MainLoopDrawing, EveryTaskGetsTheCurrentBackBufferAndTheFrameIsCleared) {
    startHeadlessAllegro();
    freshSettings();
    GmMain main(nullptr);
    main.gfx = headlessGfx().release();
    main.gfx->sleepUntilTick = tickOnSleep;
    main.gfx->iFilterRatio = 2;
    main.gfx->iClearColor = makecol(8, 8, 22);
    main.camera = T2DCam::createN(&main);
    ASSERT_EQ(main.addChildE(new DrawProbe(&main, 9000, true)), 0);
    ASSERT_EQ(main.addChildE(new DrawProbe(&main, 100, false)), 0);
    BITMAP* first = main.gfx->backBuffer;
    BITMAP* second = main.gfx->workBuffer;
    gTargets.clear();

    EXPECT_TRUE(main.runPass());
    // The filter swapped the buffers: the task after it draws into the new one.
    EXPECT_EQ(gTargets, (std::vector<BITMAP*>{first, second}));
    // The frame was presented and the back buffer cleared for the next one.
    EXPECT_EQ(main.gfx->backBuffer, second);
    EXPECT_EQ(getpixel(second, 100, 100), makecol(8, 8, 22));
}
