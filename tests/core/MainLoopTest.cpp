// SPDX-License-Identifier: MIT
#include "core/Clock.h"
#include "core/GmMain.h"
#include "gfx/T2DCam.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Runs the main loop one pass at a time with probe tasks that append to a shared log, then
// compares that log with the expected order of events. Fixture tests start with an empty log and
// Escape released. Tasks are allocated with new and handed to a main object, which deletes them
// during a pass or in its destructor, so the tests hold only borrowed pointers. The last test
// needs no tasks and checks the tick counter alone.
std::vector<std::string> gLog;

// A task that logs every call and may run a test-supplied action in update.
class ProbeTask : public GmTask {
  public:
    ProbeTask(GmMain* owner, std::string name, int prio, bool* deleted = nullptr)
        : GmTask(owner), name(std::move(name)), deleted(deleted) {
        priority = prio;
    }
    ~ProbeTask() override {
        gLog.push_back("delete " + name);
        // Lets a test learn of the deletion without touching the freed task.
        if (deleted) *deleted = true;
    }
    void update() override {
        gLog.push_back("update " + name);
        if (onUpdate) onUpdate();
    }
    void draw(BITMAP*, T2DCam*) override { gLog.push_back("draw " + name); }
    void collide(GmTask* other) override {
        // The unchecked cast holds because the lists in these tests contain nothing but ProbeTask
        // objects.
        gLog.push_back("collide " + name + ">" + static_cast<ProbeTask*>(other)->name);
    }
    std::string name;
    bool* deleted;
    std::function<void()> onUpdate;
};

struct MainLoopTest : testing::Test {
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        gLog.clear();
        // Allegro's key array is global, so a press left over from one test would end the loop in
        // the next.
        key[KEY_ESC] = 0;
    }
    void TearDown() override { key[KEY_ESC] = 0; }
    ProbeTask* add(const std::string& name, int prio, bool* deleted = nullptr) {
        auto* t = new ProbeTask(&main, name, prio, deleted);
        // An ASSERT would not compile here, because it returns without a value and this method
        // must return the task.
        EXPECT_EQ(main.addChildE(t), 0);
        return t;
    }
    // Destroyed after TearDown, when the tasks still linked log their deletion; gLog has namespace
    // scope and is still alive then.
    GmMain main{nullptr};
};
} // namespace

TEST_F(MainLoopTest, PassRunsReapUpdateDrawCollideInOrder) {
    ProbeTask* a = add("a", 2);
    ProbeTask* b = add("b", 1);
    // Equal positions and 10 by 10 sizes make the two tasks overlap, which yields the collide
    // entries at the end of the log.
    a->w = a->h = b->w = b->h = itofix(10);
    a->x = b->x = a->y = b->y = 0;
    bool deadDeleted = false;
    ProbeTask* gone = add("gone", 3, &deadDeleted);
    // Marked before the pass starts, so the task is deleted first and never reaches update or
    // draw, despite having the highest priority.
    gone->dead = -1;

    EXPECT_TRUE(main.runPass());
    EXPECT_TRUE(deadDeleted);
    EXPECT_EQ(gLog, (std::vector<std::string>{"delete gone", "update a", "update b", "draw a",
                                              "draw b", "collide a>b", "collide b>a"}));
}

TEST_F(MainLoopTest, TasksAddedDuringUpdate) {
    ProbeTask* spawner = add("spawner", 5000);
    spawner->onUpdate = [&] {
        if (main.taskCount > 1) return;
        add("behind", 100);
        add("front", 9000);
        add("equal", 5000);
    };
    main.runPass();
    // Lower priority goes behind the spawner and is updated this pass; higher and
    // equal priority go in front and wait for the next pass; all are drawn.
    EXPECT_EQ(gLog, (std::vector<std::string>{"update spawner", "update behind", "draw front",
                                              "draw equal", "draw spawner", "draw behind"}));
}

TEST_F(MainLoopTest, DeadTaskStillDrawnAndCollidesUntilNextReap) {
    ProbeTask* victim = add("victim", 2);
    ProbeTask* other = add("other", 1);
    victim->w = victim->h = other->w = other->h = itofix(4);
    victim->x = other->x = victim->y = other->y = 0;
    // Reaping has already happened when updates run, so this mark takes effect only at the start
    // of the next pass.
    victim->onUpdate = [&] { victim->dead = -1; };
    main.runPass();
    EXPECT_EQ(gLog, (std::vector<std::string>{"update victim", "update other", "draw victim",
                                              "draw other", "collide victim>other",
                                              "collide other>victim"}));
    gLog.clear();
    main.runPass();
    EXPECT_EQ(gLog.front(), "delete victim");
    EXPECT_EQ(main.taskCount, 1);
}

TEST_F(MainLoopTest, ReapClearsThePlayerReference) {
    ProbeTask* hero = add("hero", 1000);
    // A plain pointer beside the list: unless the reap resets it, it would go on pointing at a
    // deleted task.
    main.player = hero;
    hero->dead = -1;
    main.runPass();
    EXPECT_EQ(main.player, nullptr);
}

TEST_F(MainLoopTest, SceneSwitchKeepsOnlyTheRequestedTask) {
    ProbeTask* stage = add("stage", 8990);
    add("x", 5000);
    add("y", 100);
    main.setNextStage(stage);
    main.runPass();
    EXPECT_EQ(main.head, stage);
    EXPECT_EQ(main.taskCount, 1);
    // The stage stood ahead of two other tasks, so its next link must be cut as well as the count
    // reduced.
    EXPECT_EQ(stage->next, nullptr);
    EXPECT_EQ(main.nextStage, nullptr);

    // A requested task that is not yet in the list is added alone.
    auto* fresh = new ProbeTask(&main, "fresh", 1);
    main.setNextStage(fresh);
    main.runPass();
    EXPECT_EQ(main.head, fresh);
    EXPECT_EQ(main.taskCount, 1);
}

TEST_F(MainLoopTest, EscEndsTheLoopAfterThePass) {
    add("a", 1);
    key[KEY_ESC] = 1;
    EXPECT_FALSE(main.runPass());
    EXPECT_EQ(gLog, (std::vector<std::string>{"update a", "draw a"}));

    testing::internal::CaptureStdout();
    // This call runs the loop itself, so Escape must still be held down for it to return.
    main.update();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("start mainloop @ "), std::string::npos);
    EXPECT_NE(out.find("exit mainloop @ "), std::string::npos);
}

TEST_F(MainLoopTest, DestructorDeletesTasksInListOrder) {
    {
        // The inner scope ends the object's life before the log is compared. Priority 9 goes ahead
        // of 1 although it was added later.
        GmMain m(nullptr);
        m.addChildE(new ProbeTask(&m, "low", 1));
        m.addChildE(new ProbeTask(&m, "high", 9));
    }
    EXPECT_EQ(gLog, (std::vector<std::string>{"delete high", "delete low"}));
}

TEST(Clock, TicksInSixteenMillisecondSteps) {
    // The counter is not reset here, so only the difference counts: two ticks of 16 ms make 32.
    int before = getTickMs();
    onTimerTick();
    onTimerTick();
    EXPECT_EQ(getTickMs() - before, 32);
}
