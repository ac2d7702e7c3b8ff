// SPDX-License-Identifier: MIT
#include "core/CollisionPass.h"

#include "core/GmTask.h"

#include <bit>
#include <cstring>

void CollisionPass::copyList(GmTask* head) {
    tasks_.clear();
    for (GmTask* t = head; t; t = t->next) tasks_.push_back(t);
    const size_t n = tasks_.size();
    x_.resize(n);
    y_.resize(n);
    w_.resize(n);
    h_.resize(n);
    kind_.resize(n);
    reactions_.resize(n);
    hits_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        readBox(static_cast<int>(i));
        // Fixed for a task's life: read once a copy.
        kind_[i] = tasks_[i]->collisionKind();
        reactions_[i] = tasks_[i]->collisionReactions();
    }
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

namespace {
#define QB_ROW_TEST_ARGS                                                                           \
    int32_t ax, int32_t ay, uint32_t aw, uint32_t ah, uint32_t aKind, uint32_t aReactions,         \
        const int32_t *xs, const int32_t *ys, const uint32_t *ws, const uint32_t *hs,              \
        const uint32_t *kinds, const uint32_t *reactions, int from, int n, uint8_t *hits
#define QB_ROW_TEST_PASS                                                                           \
    ax, ay, aw, ah, aKind, aReactions, xs, ys, ws, hs, kinds, reactions, from, n, hits

// Plain arithmetic on 32-bit lanes, no branches: the loop vectorises.
// The difference a - b is taken modulo 2^32; it equals the exact one
// unless the subtraction overflowed (operands of opposite signs and a
// result whose sign differs from a's), and an overflowed difference is at
// least 2^31, beyond any half size. Otherwise |d| < half is -half < d < half,
// which no half of 0 or less satisfies. A pair whose tasks do not react to
// each other's kinds is left unmarked, as if the boxes missed: neither
// collide would do anything.
inline __attribute__((always_inline)) void markOverlapsLoop(QB_ROW_TEST_ARGS) {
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
        const bool reacting = ((aReactions & kinds[j]) | (reactions[j] & aKind)) != 0;
        hits[j] = sized & reacting & !xWrapped & !yWrapped & (dx < halfW) & (dx > -halfW) &
                  (dy < halfH) & (dy > -halfH);
    }
}

// On x86-64 the loop is built twice, for AVX2 (eight lanes) and the
// baseline (four), and the processor at hand picks one. The choice is made
// here rather than by target_clones, whose dispatch needs the ELF loader's
// ifunc, which Windows has not got.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void markOverlapsAvx2(QB_ROW_TEST_ARGS) {
    markOverlapsLoop(QB_ROW_TEST_PASS);
}

void markOverlapsBaseline(QB_ROW_TEST_ARGS) {
    markOverlapsLoop(QB_ROW_TEST_PASS);
}

void markOverlaps(QB_ROW_TEST_ARGS) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        markOverlapsAvx2(QB_ROW_TEST_PASS);
    else
        markOverlapsBaseline(QB_ROW_TEST_PASS);
}
#else
void markOverlaps(QB_ROW_TEST_ARGS) {
    markOverlapsLoop(QB_ROW_TEST_PASS);
}
#endif
} // namespace

void CollisionPass::markRow(int i, int from) {
    markOverlaps(x_[i], y_[i], w_[i], h_[i], kind_[i], reactions_[i], x_.data(), y_.data(),
                 w_.data(), h_.data(), kind_.data(), reactions_.data(), from,
                 static_cast<int>(tasks_.size()), hits_.data());
}

int CollisionPass::nextHit(int from, int n) const {
    const uint8_t* hits = hits_.data();
    int j = from;
    // Eight marks at a time: most of a sparse row is skipped in words.
    if constexpr (std::endian::native == std::endian::little) {
        for (; j + 8 <= n; j += 8) {
            uint64_t word;
            std::memcpy(&word, hits + j, sizeof word);
            if (word) return j + std::countr_zero(word) / 8;
        }
    }
    for (; j < n; ++j)
        if (hits[j]) return j;
    return n;
}

void CollisionPass::run(GmTask* const& head, const int& taskCount) {
    copyList(head);
    int knownCount = taskCount;
    int n = static_cast<int>(tasks_.size());
    for (int i = 0; i < n; ++i) {
        if (w_[i] == 0 || h_[i] == 0) continue;
        markRow(i, i + 1);
        GmTask* a = tasks_[i];
        for (int j = nextHit(i + 1, n); j < n; j = nextHit(j + 1, n)) {
            GmTask* b = tasks_[j];
            a->collide(b);
            b->collide(a);
            if (taskCount != knownCount) {
                // New tasks may lie anywhere in the list, behind b too, where
                // the walk meets them: copy the list again and go on from b.
                knownCount = taskCount;
                copyList(head);
                n = static_cast<int>(tasks_.size());
                i = indexOf(a, i);
                j = indexOf(b, j);
            } else {
                // At the ceiling most contacts change nothing (enemies
                // crowding each other): a's box is compared, not copied.
                readBox(j);
                if (a->x == x_[i] && a->y == y_[i] && static_cast<uint32_t>(a->w) == w_[i] &&
                    static_cast<uint32_t>(a->h) == h_[i])
                    continue;
                readBox(i);
            }
            if (w_[i] == 0 || h_[i] == 0) break;
            markRow(i, j + 1);
        }
    }
}
