// SPDX-License-Identifier: MIT
// A short line of text placed in the world: it sinks ever faster, is drawn
// through the camera on top of everything else, and removes itself after its
// lifetime. The stage uses it to report replay-log failures on screen.
//
// The caller creates it with createN, adds it to the task list and only then
// sets its position. Its collision box is empty: nothing ever hits it.
#pragma once

#include "core/GmTask.h"

class TMessage : public GmTask {
  public:
    static constexpr int kMaxLength = 127;

    // Constructs and sets the text; null only when allocation fails.
    static TMessage* createN(GmMain* owner, const char* text, int lifetime);

    explicit TMessage(GmMain* owner);

    // Sinks by age/30 pixels each frame; marks itself dead once age passes
    // lifetime (it is still drawn in that frame).
    void update() override;
    void hashState(StateHasher& hasher) const override;
    // The text centred on the position horizontally, hanging below it.
    void draw(BITMAP* target, T2DCam* camera) override;

    // Copies at most 127 characters of text (added to length) and sets the
    // lifetime. Returns 0.
    virtual int setTextE(const char* text, int lifetime);

    char text[kMaxLength + 1];
    int length;
    int age;
    int color;
    int lifetime;
};
