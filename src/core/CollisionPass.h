// SPDX-License-Identifier: MIT
// The collision pass of GmMain: for every task A of the list and every task
// B after it, when both boxes are non-empty and |A.x - B.x| < (A.w + B.w) >> 1
// and |A.y - B.y| < (A.h + B.h) >> 1 (the sum of the sizes taken as a 32-bit
// fixed value and halved by an arithmetic shift, the differences exact),
// A.collide(B) and then B.collide(A). Pairs come in list order, and a
// callback that changes the sizes or positions of its two tasks, or adds
// tasks to the list, affects the pairs tested after it, exactly as the
// plain walk over the list does.
//
// At the 512-task ceiling the pairs number 130,816 a pass: the boxes are
// copied into flat arrays of 32-bit values once a pass and each row of pairs
// is tested in one loop the compiler vectorises, with the differences' signed
// overflow told apart so the 64-bit result is kept. The copy stays true
// because collide changes only the two tasks it is called for (besides the
// score, sounds and new tasks): after every call both are read again, and
// when the list grew it is copied afresh. A collide that moved or resized a
// third task would have to say so here.
//
// A pair is skipped when neither task reacts to the other's collision kind
// (GmTask::collisionKind and collisionReactions): most contacts at the
// ceiling are between enemies, whose collide acts on the player's arrows
// only. That leaves out exactly the calls that would do nothing, so the
// calls made and their order are those of the plain walk less those; a
// class that declares no kinds is called for every contact.
//
// Called only by GmMain::checkCollisions; one per GmMain, not shared between threads.
#pragma once

#include <cstdint>
#include <vector>

class GmTask;

class CollisionPass {
  public:
    // Runs the pass over the list of GmMain's head and taskCount, both read
    // again after callbacks that add tasks.
    void run(GmTask* const& head, const int& taskCount);

  private:
    void copyList(GmTask* head);
    void readBox(int index);
    int indexOf(const GmTask* task, int from) const;
    // Marks in hits_ every j from `from` on whose box overlaps task i's and
    // which reacts to task i or task i to it.
    void markRow(int i, int from);
    // The first j from `from` to n - 1 marked in hits_, or n.
    int nextHit(int from, int n) const;

    std::vector<GmTask*> tasks_;
    std::vector<int32_t> x_, y_;
    std::vector<uint32_t> w_, h_;
    std::vector<uint32_t> kind_, reactions_;
    std::vector<uint8_t> hits_;
};
