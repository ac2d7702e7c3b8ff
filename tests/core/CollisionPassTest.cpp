// SPDX-License-Identifier: MIT
// The collision pass against the plain walk over the list that defines it:
// the same pairs, in the same order, on crowded scenes of up to 512 tasks
// with boxes of every kind (empty, negative, sums past 32 bits, positions at
// the ends of the range whose differences overflow 32 bits) and callbacks
// that shrink, move or grow their own task or add tasks in front of and
// behind the pair being handled; and with tasks of several collision kinds,
// some reacting to none, mixed with tasks of a class that declares none, where
// the pass leaves out the calls that do nothing: the calls that act must be
// the plain walk's, in its order.
#include "core/GmMain.h"
#include "support/AllegroEnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {
using Pairs = std::vector<std::pair<int, int>>;

struct Scene;

// What a probe does when it is told of a contact (first time only for growth).
enum Reaction { NOTHING, SHRINK, MOVE, GROW, ADD_TASK, kReactions };

// A probe acts on (records and reacts to) a contact only with a task whose
// kind it reacts to; without declared kinds it acts on every contact.
class Probe : public GmTask {
  public:
    Probe(GmMain* owner, Scene* scene, int id, Reaction reaction, uint32_t kind, uint32_t reactsTo,
          bool declared)
        : GmTask(owner), scene(scene), id(id), reaction(reaction), kind(kind),
          reactsTo(declared ? reactsTo : kAnyCollisionKind) {
        if (declared) declareCollisions(kind, reactsTo);
    }
    void collide(GmTask* other) override;

    Scene* scene;
    int id;
    Reaction reaction;
    uint32_t kind;
    uint32_t reactsTo;
};

// Derived from a class that declares its kinds, declaring none itself: it
// may act on anything, so every contact of it is reported.
class DerivedProbe : public Probe {
  public:
    DerivedProbe(GmMain* owner, Scene* scene, int id, Reaction reaction, uint32_t kind)
        : Probe(owner, scene, id, reaction, kind, 0, true) {
        reactsTo = kAnyCollisionKind;
    }
};

// A fixed walk, so the same seed builds the same scene twice.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

struct Scene {
    GmMain main{nullptr};
    Pairs pairs;
    Lcg random;
    int nextId = 0;
    bool mixedKinds;

    Scene(uint32_t seed, bool mixedKinds) : random{seed}, mixedKinds(mixedKinds) {}

    fixed position() {
        switch (random.next() % 8) {
        case 0: // near the top of the range
            return INT32_MAX - static_cast<fixed>(random.next() % (64 << 16));
        case 1: // near the bottom
            return INT32_MIN + static_cast<fixed>(random.next() % (64 << 16));
        default: // a crowd around the origin
            return static_cast<fixed>(random.next() % (96 << 16)) - (48 << 16);
        }
    }
    fixed size() {
        switch (random.next() % 10) {
        case 0:
            return 0;
        case 1:
            return -static_cast<fixed>(random.next() % (16 << 16));
        case 2: // two of these sum past 2^31
            return INT32_MAX - static_cast<fixed>(random.next() % 1024);
        default:
            return static_cast<fixed>(random.next() % (24 << 16));
        }
    }
    // Mixed kinds: three kinds, each probe reacting to any set of them (none
    // too), one in four a DerivedProbe.
    Probe* newProbe() {
        const auto reaction = static_cast<Reaction>(random.next() % kReactions);
        if (!mixedKinds)
            return new Probe(&main, this, nextId++, reaction, GmTask::kAnyCollisionKind, 0, false);
        const uint32_t kind = 1u << (random.next() % 3);
        if (random.next() % 4 == 0) return new DerivedProbe(&main, this, nextId++, reaction, kind);
        return new Probe(&main, this, nextId++, reaction, kind, random.next() % 8, true);
    }
    void addProbe(int priority) {
        Probe* p = newProbe();
        p->priority = priority;
        p->x = position();
        p->y = position();
        p->w = size();
        p->h = size();
        if (main.addChildE(p) != 0) delete p;
    }
};

void Probe::collide(GmTask* other) {
    const auto* probe = static_cast<Probe*>(other);
    if ((reactsTo & probe->kind) == 0) return;
    scene->pairs.emplace_back(id, probe->id);
    switch (reaction) {
    case SHRINK:
        w = 0;
        break;
    case MOVE: // wrapping at the ends of the range, as positions do
        x = static_cast<fixed>(static_cast<uint32_t>(x) + (3u << 16));
        break;
    case GROW:
        w = h = 80 << 16;
        reaction = NOTHING;
        break;
    case ADD_TASK: // in front of, among or behind the crowd of priority 5000
        scene->addProbe(static_cast<int>(4999 + scene->random.next() % 3));
        break;
    default:
        break;
    }
}

// The definition: every pair in list order, sizes and positions read afresh,
// kinds disregarded.
void plainWalk(GmMain& main) {
    for (GmTask* a = main.head; a; a = a->next) {
        for (GmTask* b = a->next; b; b = b->next) {
            if (a->w == 0 || a->h == 0 || b->w == 0 || b->h == 0) continue;
            fixed halfW =
                static_cast<fixed>(static_cast<unsigned>(a->w) + static_cast<unsigned>(b->w)) >> 1;
            fixed halfH =
                static_cast<fixed>(static_cast<unsigned>(a->h) + static_cast<unsigned>(b->h)) >> 1;
            long long dx = static_cast<long long>(a->x) - b->x;
            long long dy = static_cast<long long>(a->y) - b->y;
            if (dx < 0) dx = -dx;
            if (dy < 0) dy = -dy;
            if (dx < halfW && dy < halfH) {
                a->collide(b);
                b->collide(a);
            }
        }
    }
}

std::vector<fixed> boxes(const GmMain& main) {
    std::vector<fixed> all;
    for (const GmTask* t = main.head; t; t = t->next)
        all.insert(all.end(), {static_cast<const Probe*>(t)->id, t->x, t->y, t->w, t->h});
    return all;
}
} // namespace

TEST(CollisionPass, SamePairsInTheSameOrderAsThePlainWalk) {
    ensureHeadlessAllegro();
    for (bool mixedKinds : {false, true}) {
        for (uint32_t seed : {1u, 2u, 3u, 42u, 2024u}) {
            for (int count : {2, 60, 300, 512}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(count) +
                             " tasks" + (mixedKinds ? ", mixed kinds" : ""));
                Scene fast(seed, mixedKinds), plain(seed, mixedKinds);
                // A few tasks ahead of the crowd and behind it, as in a game.
                for (int i = 0; i < count; ++i) {
                    const int priority = i % 50 == 0 ? 9000 : i % 50 == 1 ? 1000 : 5000;
                    fast.addProbe(priority);
                    plain.addProbe(priority);
                }
                // Three passes: what the callbacks changed carries over.
                size_t contacts = 0;
                for (int pass = 0; pass < 3; ++pass) {
                    fast.main.checkCollisions();
                    plainWalk(plain.main);
                    ASSERT_EQ(fast.pairs, plain.pairs) << "pass " << pass;
                    ASSERT_EQ(boxes(fast.main), boxes(plain.main)) << "pass " << pass;
                    contacts += fast.pairs.size();
                    fast.pairs.clear();
                    plain.pairs.clear();
                }
                if (count >= 60) {
                    EXPECT_GT(contacts, 0u);
                }
            }
        }
    }
}
