#include "core/CollisionPass.h"

#include "core/GmTask.h"

void CollisionPass::copyList(GmTask* head) {
    tasks_.clear();
    for (GmTask* t = head; t; t = t->next) tasks_.push_back(t);
    const size_t n = tasks_.size();
    x_.resize(n);
    y_.resize(n);
    w_.resize(n);
    h_.resize(n);
    hits_.resize(n);
    for (size_t i = 0; i < n; ++i) readBox(static_cast<int>(i));
}

void CollisionPass::readBox(int index) {
    const GmTask* t = tasks_[index];
    x_[index] = t->x;
    y_[index] = t->y;
    w_[index] = static_cast<uint32_t>(t->w);
    h_[index] = static_cast<uint32_t>(t->h);
}

int CollisionPass::indexOf(const GmTask* task, int from) const {
    for (int i = from; i < static_cast<int>(tasks_.size()); ++i)
        if (tasks_[i] == task) return i;
    for (int i = 0; i < from && i < static_cast<int>(tasks_.size()); ++i)
        if (tasks_[i] == task) return i;
    return -1;
}

void CollisionPass::markRow(int i, int from) {
    const int32_t ax = x_[i], ay = y_[i];
    const uint32_t aw = w_[i], ah = h_[i];
    const int n = static_cast<int>(tasks_.size());
    const int32_t* xs = x_.data();
    const int32_t* ys = y_.data();
    const uint32_t* ws = w_.data();
    const uint32_t* hs = h_.data();
    uint8_t* hits = hits_.data();
    // Plain arithmetic on 32-bit lanes, no branches: the loop vectorises.
    // The difference a - b is taken modulo 2^32; it equals the exact one
    // unless the subtraction overflowed (operands of opposite signs and a
    // result whose sign differs from a's), and an overflowed difference is at
    // least 2^31, beyond any half size. Otherwise |d| < half is -half < d < half,
    // which no half of 0 or less satisfies.
    for (int j = from; j < n; ++j) {
        const int32_t halfW = static_cast<int32_t>(aw + ws[j]) >> 1;
        const int32_t halfH = static_cast<int32_t>(ah + hs[j]) >> 1;
        const int32_t dx =
            static_cast<int32_t>(static_cast<uint32_t>(ax) - static_cast<uint32_t>(xs[j]));
        const int32_t dy =
            static_cast<int32_t>(static_cast<uint32_t>(ay) - static_cast<uint32_t>(ys[j]));
        const bool xWrapped = ((ax ^ xs[j]) & (ax ^ dx)) < 0;
        const bool yWrapped = ((ay ^ ys[j]) & (ay ^ dy)) < 0;
        const bool sized = (ws[j] != 0) & (hs[j] != 0);
        hits[j] = sized & !xWrapped & !yWrapped & (dx < halfW) & (dx > -halfW) & (dy < halfH) &
                  (dy > -halfH);
    }
}

void CollisionPass::run(GmTask* const& head, const int& taskCount) {
    copyList(head);
    int knownCount = taskCount;
    for (int i = 0; i < static_cast<int>(tasks_.size()); ++i) {
        if (w_[i] == 0 || h_[i] == 0) continue;
        markRow(i, i + 1);
        for (int j = i + 1; j < static_cast<int>(tasks_.size()); ++j) {
            if (!hits_[j]) continue;
            GmTask* a = tasks_[i];
            GmTask* b = tasks_[j];
            a->collide(b);
            b->collide(a);
            if (taskCount != knownCount) {
                // New tasks may lie anywhere in the list, behind b too, where
                // the walk meets them: copy the list again and go on from b.
                knownCount = taskCount;
                copyList(head);
                i = indexOf(a, i);
                j = indexOf(b, j);
            } else {
                const int32_t oldX = x_[i], oldY = y_[i];
                const uint32_t oldW = w_[i], oldH = h_[i];
                readBox(i);
                readBox(j);
                if (x_[i] == oldX && y_[i] == oldY && w_[i] == oldW && h_[i] == oldH) continue;
            }
            if (w_[i] == 0 || h_[i] == 0) break;
            markRow(i, j + 1);
        }
    }
}
