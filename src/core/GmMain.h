// SPDX-License-Identifier: MIT
// The root task: owns the subsystems (graphics, sound, input, camera) and the
// one list of tasks, kept with priorities non-increasing from head to tail.
//
// Its update() is the main loop; one pass is runPass(): reap the dead, update
// every task, move the camera, draw every task, test every pair for overlap,
// present the frame, refresh the sound, poll the input, carry out a requested
// scene switch. The start-up code creates it with createN(nullptr), runs
// update() and deletes it, which tears everything down.
#pragma once

#include "core/CollisionPass.h"
#include "core/GmTask.h"

#include <typeinfo>

class GmGfx;
class GmSound;
class GmInput;
class T2DCam;

// Told when a pass begins and when each of its phases ends, so a caller can
// time the phases, or follow the game pass by pass, without running them
// itself. The replay runner's timedemo and the browser build's bookkeeping
// install one; the native game never does.
class PassObserver {
  public:
    enum Phase { UPDATED, DRAWN, COLLIDED, PASS_DONE };
    virtual ~PassObserver() = default;
    virtual void passBegins() {}
    virtual void phaseDone(Phase phase) = 0;
};

// Decides, between frames, what the next frame of the main loop is: one
// pass (the normal case), several passes shown as one frame (a replay being
// fast-forwarded), or none while the game is paused. The game installs one
// (src/app/PlayControl); without it every frame is one pass, as in the tools
// and most tests.
class FrameControl {
  public:
    virtual ~FrameControl() = default;
    // Passes for the next frame, the last of them presented; 0: paused.
    virtual int passesForNextFrame() = 0;
    // Runs in place of a frame while paused: waits a while and looks at the
    // keys. False when Esc ends the program.
    virtual bool waitWhilePaused() = 0;
};

class GmMain : public GmTask {
  public:
    static constexpr int kMaxTasks = 512;

    // Builds the root task and its subsystems; null when any of them fails.
    static GmMain* createN(GmMain* owner);

    explicit GmMain(GmMain* owner);
    ~GmMain() override;

    int init() override;
    // The main loop: runs frames until the close flag is set or Esc is down.
    void update() override;

    // One frame of the loop as the frame control has it: one pass, several
    // (only the last one presented), or a paused wait. False when Esc ended it.
    bool runFrame();
    // One pass of the loop; false when Esc ended it. A pass that is not shown
    // skips the frame's pacing and its blit to the screen; the back buffer is
    // still cleared as after a shown one, so the next picture is the same.
    bool runPass(bool show = true);

    // Inserts by priority, in front of tasks of equal priority.
    // 0; -5 for null; -4 when the list already holds kMaxTasks.
    int addChildE(GmTask* task);
    // Unlinks without deleting. 0; -5 for null or an empty list; -3 not in the list.
    int removeChildE(GmTask* task);
    // First task, in list order, whose run-time type is exactly the given one.
    GmTask* findTask(const std::type_info& type) const;
    template <class T> T* findTask() const { return static_cast<T*>(findTask(typeid(T))); }
    // Requests a scene switch at the end of this pass: only task will remain.
    void setNextStage(GmTask* task) { nextStage = task; }
    // Calls collide on both tasks of every overlapping pair.
    void checkCollisions();

    GmGfx* gfx;
    GmSound* sound;
    GmInput* input;
    T2DCam* camera;
    GmTask* head;
    int taskCount;
    // The player task as noted at the end of the last pass, or null; the
    // reap clears it when it deletes the player.
    GmTask* player;
    GmTask* nextStage;
    // Null except while a caller times the passes.
    PassObserver* passObserver = nullptr;
    // Owned; null runs one pass a frame.
    FrameControl* frameControl = nullptr;
    // -1 while the current frame runs several passes (the replay caption
    // says so), else 0.
    int fastForward = 0;
    // False skips the draw phase: a headless verifier that shows nothing.
    // Drawing changes no game state; a test compares the world's checksums
    // frame by frame with and without it.
    bool drawing = true;
    // False draws only the pass a frame shows: the passes a fast-forwarded
    // frame runs before it are never seen, and (as above) drawing them
    // changes nothing. The browser build's live watcher turns it off.
    bool drawUnshownPasses = true;

  private:
    void reapDeadTasks();
    void switchScene();

    CollisionPass collisions_;
};
