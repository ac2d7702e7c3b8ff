// SPDX-License-Identifier: MIT
#include "core/GmMain.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Exercises the priority-ordered task list directly, without running passes: insertion, removal,
// lookup by type, error codes and collision pairs. Tasks still linked when a main object dies are
// deleted by it, while removed ones belong to the test again. The shared log records collide calls
// and is read by the collision test.
std::vector<std::string> gLog;

class NamedTask : public GmTask {
  public:
    NamedTask(GmMain* owner, std::string name, int prio) : GmTask(owner), name(std::move(name)) {
        priority = prio;
    }
    void collide(GmTask* other) override {
        gLog.push_back(name + ">" + static_cast<NamedTask*>(other)->name);
    }
    std::string name;
};

// Adds only a distinct type, so a lookup can tell an exact match from a match through the base
// class.
class DerivedTask : public NamedTask {
    using NamedTask::NamedTask;
};

// Walks the next links from the head and checks every prev link on the way, so comparing the names
// also verifies the list in both directions. It needs a list of NamedTask objects, since the cast
// is unchecked.
std::vector<std::string> order(const GmMain& m) {
    std::vector<std::string> names;
    const GmTask* last = nullptr;
    for (GmTask* t = m.head; t; t = t->next) {
        EXPECT_EQ(t->prev, last);
        last = t;
        names.push_back(static_cast<NamedTask*>(t)->name);
    }
    return names;
}

struct TaskListTest : testing::Test {
    void SetUp() override {
        ensureHeadlessAllegro();
        resetSettings();
        gLog.clear();
    }
    GmMain main{nullptr};
};
} // namespace

TEST_F(TaskListTest, InsertsByPriorityNewestFirstAmongEquals) {
    NamedTask* first = new NamedTask(&main, "first", 5000);
    NamedTask* second = new NamedTask(&main, "second", 9000);
    NamedTask* third = new NamedTask(&main, "third", 5000);
    NamedTask* low = new NamedTask(&main, "low", 100);
    for (GmTask* t : {(GmTask*)first, (GmTask*)second, (GmTask*)third, (GmTask*)low})
        EXPECT_EQ(main.addChildE(t), 0);
    EXPECT_EQ(order(main), (std::vector<std::string>{"second", "third", "first", "low"}));
    EXPECT_EQ(main.taskCount, 4);
}

TEST_F(TaskListTest, ErrorCodesAndLimit) {
    EXPECT_EQ(main.addChildE(nullptr), -5);
    EXPECT_EQ(main.removeChildE(nullptr), -5);
    // Lives on the stack, so it may go only to calls that must refuse it; a linked task would be
    // deleted by the main object.
    NamedTask outsider(nullptr, "outsider", 1);
    EXPECT_EQ(main.removeChildE(&outsider), -5); // empty list

    for (int i = 0; i < GmMain::kMaxTasks; ++i)
        ASSERT_EQ(main.addChildE(new NamedTask(&main, "t" + std::to_string(i), i % 7)), 0);
    // This priority would put the task at the head if it were accepted, which is what the head
    // check below relies on.
    NamedTask extra(nullptr, "extra", 99999);
    EXPECT_EQ(main.addChildE(&extra), -4);
    EXPECT_EQ(main.taskCount, GmMain::kMaxTasks);
    EXPECT_NE(main.head, &extra);
    // A list that has tasks but not this one gives -3, unlike the -5 for an empty list.
    EXPECT_EQ(main.removeChildE(&outsider), -3);
    EXPECT_EQ(main.taskCount, GmMain::kMaxTasks);
}

TEST_F(TaskListTest, RemoveRelinksNeighbours) {
    auto* a = new NamedTask(&main, "a", 3);
    auto* b = new NamedTask(&main, "b", 2);
    auto* c = new NamedTask(&main, "c", 1);
    for (GmTask* t : {(GmTask*)a, (GmTask*)b, (GmTask*)c}) main.addChildE(t);
    // The removals cover a middle task, then a head with a successor, then the sole remaining
    // task.
    EXPECT_EQ(main.removeChildE(b), 0);
    EXPECT_EQ(order(main), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(main.removeChildE(a), 0);
    EXPECT_EQ(main.head, c);
    EXPECT_EQ(main.removeChildE(c), 0);
    EXPECT_EQ(main.head, nullptr);
    EXPECT_EQ(main.taskCount, 0);
    // Removal only unlinks, so the main object will not delete these three.
    delete a;
    delete b;
    delete c;
}

TEST_F(TaskListTest, FindTaskMatchesExactType) {
    // The higher priority puts the derived task first, so a search that accepted subclasses would
    // wrongly return it for NamedTask.
    auto* derived = new DerivedTask(&main, "derived", 10);
    auto* plain = new NamedTask(&main, "plain", 5);
    main.addChildE(derived);
    main.addChildE(plain);
    EXPECT_EQ(main.findTask<NamedTask>(), plain);
    EXPECT_EQ(main.findTask<DerivedTask>(), derived);
    EXPECT_EQ(main.findTask<GmMain>(), nullptr);
}

TEST_F(TaskListTest, CollisionPairs) {
    struct Case {
        const char* name;
        double ax, bx, aw, ah, bw, bh;
        bool hit;
    };
    // Two tasks hit when their distance is strictly below half the sum of their sizes: 10 against
    // (10 + 10) / 2 misses, 9 hits. A zero size misses even at distance 0. In the last case the
    // raw widths 327680 and 327681 add up to 655361, which shifts down to 327680, exactly the
    // distance of 5.0, so there is no hit.
    const Case cases[] = {
        {"touching edges do not collide", 0, 10, 10, 10, 10, 10, false},
        {"overlap", 0, 9, 10, 10, 10, 10, true},
        {"overlap the other way", 9, 0, 10, 10, 10, 10, true},
        {"zero width never collides", 0, 0, 0, 10, 10, 10, false},
        {"zero height on the second", 0, 0, 10, 10, 10, 0, false},
        {"odd sum halved by shift", 0, 5.0, 5.0, 5.0, 5.0 + 1.0 / 65536, 5.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new main object for each case keeps earlier tasks out of the pairs and deletes both
        // tasks when the iteration ends.
        GmMain m(nullptr);
        auto* a = new NamedTask(&m, "A", 2);
        auto* b = new NamedTask(&m, "B", 1);
        a->x = ftofix(c.ax);
        b->x = ftofix(c.bx);
        a->y = b->y = 0;
        a->w = ftofix(c.aw);
        a->h = ftofix(c.ah);
        b->w = ftofix(c.bw);
        b->h = ftofix(c.bh);
        m.addChildE(a);
        m.addChildE(b);
        gLog.clear();
        m.checkCollisions();
        // One overlap calls collide on both tasks, the one earlier in the list first.
        if (c.hit)
            EXPECT_EQ(gLog, (std::vector<std::string>{"A>B", "B>A"}));
        else
            EXPECT_TRUE(gLog.empty());
    }
}
