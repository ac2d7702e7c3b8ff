// SPDX-License-Identifier: MIT
#include "core/GmMain.h"

#include "actors/TPlayer.h"
#include "core/Clock.h"
#include "gfx/GmGfx.h"
#include "gfx/T2DCam.h"
#include "sound/GmSound.h"
#include "input/GmInput.h"

#include <cstdio>

// Keeps the tasks in one doubly linked list sorted by priority and drives the game by walking it.
// The main loop asks the frame control how many passes a frame takes, and a pass updates, draws
// and collides the listed tasks before it polls the input. A task flagged dead stays linked until
// the next pass begins or a scene switch runs, so the walks in between still reach it. Teardown
// empties the list before it deletes the graphics and the input.
GmMain* GmMain::createN(GmMain* owner) {
    GmMain* main = new (std::nothrow) GmMain(nullptr);
    if (!main) return nullptr;
    main->owner = owner;
    // The constructor nulled the subsystem pointers, so the destructor can clean up after an init
    // that stopped part way.
    if (main->init() != 0) {
        delete main;
        return nullptr;
    }
    return main;
}

GmMain::GmMain(GmMain* owner_)
    : GmTask(owner_), gfx(nullptr), sound(nullptr), input(nullptr), camera(nullptr), head(nullptr),
      taskCount(0), player(nullptr), nextStage(nullptr) {}

GmMain::~GmMain() {
    delete frameControl;
    frameControl = nullptr;
    while (head) {
        GmTask* task = head;
        removeChildE(task);
        delete task;
    }
    delete camera;
    camera = nullptr;
    delete sound;
    sound = nullptr;
    // The graphics go after every task: tasks' sub-bitmaps share the sheet's pixels.
    delete gfx;
    gfx = nullptr;
    // Last: the tasks deleted above still unregister themselves from it.
    delete input;
    input = nullptr;
}

int GmMain::addChildE(GmTask* task) {
    if (!task) return -5;
    if (taskCount >= kMaxTasks) return -4;
    if (!head) {
        head = task;
        task->prev = task->next = nullptr;
    } else {
        GmTask* at = head;
        GmTask* last = nullptr;
        // The strict comparison stops at the first equal priority: adding a 3 to 5, 3, 1 puts it
        // between the 5 and the old 3. If the walk runs off the end, last is the tail.
        while (at && at->priority > task->priority) {
            last = at;
            at = at->next;
        }
        if (at) {
            task->next = at;
            task->prev = at->prev;
            if (at->prev)
                at->prev->next = task;
            else
                head = task;
            at->prev = task;
        } else {
            task->prev = last;
            task->next = nullptr;
            last->next = task;
        }
    }
    ++taskCount;
    return 0;
}

int GmMain::removeChildE(GmTask* task) {
    if (!task || !head) return -5;
    GmTask* at = head;
    while (at && at != task) at = at->next;
    if (!at) return -3;
    if (task->prev)
        task->prev->next = task->next;
    else
        head = task->next;
    if (task->next) task->next->prev = task->prev;
    --taskCount;
    return 0;
}

GmTask* GmMain::findTask(const std::type_info& type) const {
    for (GmTask* t = head; t; t = t->next)
        if (sameClass(typeid(*t), type)) return t;
    return nullptr;
}

void GmMain::checkCollisions() {
    collisions_.run(head, taskCount);
}

void GmMain::reapDeadTasks() {
    GmTask* t = head;
    while (t && head) {
        // Read before the delete, since t's own links are gone afterwards.
        GmTask* following = t->next;
        if (t->dead) {
            removeChildE(t);
            if (t == player) player = nullptr;
            delete t;
        }
        t = following;
    }
}

void GmMain::switchScene() {
    GmTask* keep = nextStage;
    bool listed = false;
    for (GmTask* t = head; t; t = t->next) {
        if (t == keep)
            listed = true;
        else
            t->dead = -1;
    }
    reapDeadTasks();
    // A scene not yet listed goes in after the reap, when the list is empty, so a full list cannot
    // turn it away with -4.
    if (!listed) addChildE(keep);
    nextStage = nullptr;
}

bool GmMain::runPass(bool show) {
    if (passObserver) passObserver->passBegins();
    reapDeadTasks();
    // A task added during this walk gets its first update in this pass only if it lands behind the
    // current one; one of equal or higher priority lands in front and waits for the next pass.
    for (GmTask* t = head; t; t = t->next) t->update();
    if (camera) camera->update();
    if (passObserver) passObserver->phaseDone(PassObserver::UPDATED);
    // The back buffer is fetched for every task: the glow filter swaps it mid-pass.
    if (drawing && (show || drawUnshownPasses))
        for (GmTask* t = head; t; t = t->next) t->draw(gfx ? gfx->backBuffer : nullptr, camera);
    if (passObserver) passObserver->phaseDone(PassObserver::DRAWN);
    checkCollisions();
    if (passObserver) passObserver->phaseDone(PassObserver::COLLIDED);
    if (gfx) {
        if (show)
            gfx->present();
        else
            gfx->clearForNextFrame();
    }
    if (sound) sound->refresh();
    if (input) input->poll();
    if (nextStage) switchScene();
    const bool escape = key[KEY_ESC] != 0;
    // Looked up after the scene switch, so the pointer refers to a player in the new list, or is
    // null without one.
    if (!escape) player = findTask<TPlayer>();
    if (passObserver) passObserver->phaseDone(PassObserver::PASS_DONE);
    return !escape;
}

bool GmMain::runFrame() {
    const int passes = frameControl ? frameControl->passesForNextFrame() : 1;
    if (passes <= 0) return frameControl->waitWhilePaused();
    fastForward = passes > 1 ? -1 : 0;
    // With passes at 4, three run unshown and the fourth is presented; Esc in an unshown one ends
    // the frame with nothing presented.
    for (int i = 1; i < passes; ++i)
        if (!runPass(false)) return false;
    return runPass(true);
}

void GmMain::update() {
    std::printf("start mainloop @ %d\n", getTickMs());
    while (!isCloseRequested()) {
        if (!runFrame()) break;
        yieldTimeslice();
    }
    std::printf("exit mainloop @ %d\n", getTickMs());
}
