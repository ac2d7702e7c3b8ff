// SPDX-License-Identifier: MIT
#include "actors/ActorSupport.h"

#include "core/GmMain.h"
#include "gfx/GmGfx.h"
#include "sound/GmSound.h"

// Ownership of task passes to this function in every case. A result of 0 from addChildE means the
// list took it; otherwise it is deleted here, so after false the caller must not touch its pointer
// again.
bool adoptTask(GmMain* owner, GmTask* task) {
    if (!task) return false;
    if (owner && owner->addChildE(task) == 0) return true;
    delete task;
    return false;
}

void playEffect(GmMain* owner, int n) {
    if (owner && owner->sound) owner->sound->play(n, 0);
}

int cutCells(GmMain* owner, BITMAP** cells, int count, int size, int left, int top, int perRow) {
    BITMAP* sheet = owner && owner->gfx ? owner->gfx->spriteSheet : nullptr;
    if (!sheet) return -1;
    for (int i = 0; i < count; ++i) {
        // Each cell is a sub-bitmap sharing the sheet's pixels, so cells must be destroyed before
        // the sheet. With perRow 4, cell 5 lies one column right and one row down.
        cells[i] = create_sub_bitmap(sheet, left + size * (i % perRow), top + size * (i / perRow),
                                     size, size);
        if (!cells[i]) return -1;
    }
    return 0;
}

void releaseCells(BITMAP** cells, int count) {
    for (int i = 0; i < count; ++i) {
        if (cells[i]) destroy_bitmap(cells[i]);
        cells[i] = nullptr;
    }
}
