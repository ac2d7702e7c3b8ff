// SPDX-License-Identifier: MIT
// Base of every game object ("task"): position, collision box, rotation,
// scale, sprite, priority, dead flag and the links of the one task list that
// GmMain keeps in priority order.
//
// All geometry is Allegro fixed point (16.16); angles are 256ths of a turn,
// clockwise on screen. GmMain's main loop calls update, draw and collide once
// per frame; a task marks itself (or another) dead and the next reap deletes it.
// Every task class has a static createN factory built on makeTask below.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <new>
#include <typeinfo>

class GmMain;
class StateHasher;
class T2DCam;

// Whether two type_info objects stand for the same class, told by address:
// this program holds one type_info object per class (the game, its tools and
// its tests link the library statically and load no code at run time).
// std::type_info's == goes on to compare the names character by character
// when the classes differ, which the collision pass at the 512-task ceiling
// would pay on each of some 86,000 calls of collide a frame.
inline bool sameClass(const std::type_info& a, const std::type_info& b) {
    return &a == &b;
}

class GmTask {
  public:
    explicit GmTask(GmMain* owner);
    virtual ~GmTask();

    // Once per frame, in list order. Default: nothing.
    virtual void update();
    // Once per frame with the back buffer and the camera. Default: draws
    // sprite centred on the task's screen position.
    virtual void draw(BITMAP* target, T2DCam* camera);
    // Called for every overlapping pair of the collision pass whose tasks
    // react to each other's kinds (see collisionKind). Default: nothing.
    virtual void collide(GmTask* other);
    // Run once by the factory; nonzero means the task could not be made.
    virtual int init();
    // Feeds the task's state into the hasher for the replay runner's
    // per-frame checksum: here the run-time type, position, box, angle,
    // scale, priority and dead flag; each class adds its own fields after
    // calling its base.
    virtual void hashState(StateHasher& hasher) const;

    // The collision kinds of this task and the kinds whose contact its
    // collide can act on, as its class declared them; every kind for both
    // when the task's run-time class declared nothing (a class derived from
    // a declaring one included), so its collide is called for every contact.
    // The collision pass skips a pair when neither side reacts to the other.
    uint32_t collisionKind() const {
        return declaredByRunTimeClass() ? collisionKind_ : kAnyCollisionKind;
    }
    uint32_t collisionReactions() const {
        return declaredByRunTimeClass() ? collisionReactions_ : kAnyCollisionKind;
    }

    // Where (x, y) falls in the back buffer through the camera, in fixed point.
    fixed screenX(const T2DCam* camera) const;
    fixed screenY(const T2DCam* camera) const;

    GmMain* owner;
    fixed x;
    fixed y;
    fixed w;
    fixed h;
    fixed angle;
    fixed scale;
    BITMAP* sprite;
    int priority;
    int dead;
    GmTask* next;
    GmTask* prev;

    // One bit for each class some collide reacts to, one for all the others.
    // A class with a new collide gets a bit of its own here.
    enum : uint32_t {
        kPlayerKind = 1u << 0,      // TPlayer
        kEnemyKind = 1u << 1,       // TZakoRed
        kPlayerArrowKind = 1u << 2, // TPBul
        kEnemyArrowKind = 1u << 3,  // TDBul
        kOtherKind = 1u << 4,       // the classes no collide reacts to
        kAnyCollisionKind = ~0u,
    };

  protected:
    // Called by a constructor: what the class under construction is and what
    // its collide reacts to (nothing but those kinds, ever). It holds for
    // that exact class only; a derived class declares its own or gets every
    // kind.
    void declareCollisions(uint32_t kind, uint32_t reactsTo) {
        // During construction typeid gives the class whose constructor runs.
        collisionClass_ = &typeid(*this);
        collisionKind_ = kind;
        collisionReactions_ = reactsTo;
    }

  private:
    bool declaredByRunTimeClass() const {
        return collisionClass_ && sameClass(typeid(*this), *collisionClass_);
    }

    const std::type_info* collisionClass_ = nullptr;
    uint32_t collisionKind_ = kAnyCollisionKind;
    uint32_t collisionReactions_ = kAnyCollisionKind;
};

// Whether task's run-time class is exactly T (a class derived from T is not).
template <class T> bool isExactly(const GmTask* task) {
    return sameClass(typeid(*task), typeid(T));
}

// A fixed value to the nearest whole pixel, halves upward.
inline int fixToPixel(fixed v) {
    return (v >> 16) + ((v >> 15) & 1);
}

// The factory convention shared by every task class: allocate, construct,
// run init; a failed init deletes the object and gives null. The caller adds
// the task to the list and deletes it if the list refuses it.
template <class T, class... Args> T* makeTask(Args&&... args) {
    T* task = new (std::nothrow) T(static_cast<Args&&>(args)...);
    if (!task) return nullptr;
    if (task->init() != 0) {
        delete task;
        return nullptr;
    }
    return task;
}
