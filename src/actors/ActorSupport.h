// SPDX-License-Identifier: MIT
// Small steps the actors share: handing a task they made to the task list,
// playing a sound effect, and cutting their sprite cells from the sheet.
//
// Used by the player, its bullets, the enemy, the enemy bullets and the
// bursts (TShilu::addBurst). They cope with what headless runs lack: a task
// without an owner is dropped, a missing sound bank plays nothing, a missing
// sheet cuts no cells.
#pragma once

#include <allegro.h>

class GmMain;
class GmTask;

// Adds task to owner's task list. A null task is ignored; a task the list
// refuses (or that has no owner to go to) is deleted. True when it was added.
bool adoptTask(GmMain* owner, GmTask* task);

// Plays sound number n once when the owner has a sound bank.
void playEffect(GmMain* owner, int n);

// Cuts count square cells of size pixels from the owner's sprite sheet, in
// rows of perRow from (left, top): cell i at (left + size * (i % perRow),
// top + size * (i / perRow)). 0, or -1 without a sheet or when a cell cannot
// be cut; the cells made so far stay for releaseCells.
int cutCells(GmMain* owner, BITMAP** cells, int count, int size, int left, int top, int perRow);

// Destroys every cell that exists and clears its pointer.
void releaseCells(BITMAP** cells, int count);
