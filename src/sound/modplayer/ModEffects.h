// SPDX-License-Identifier: MIT
// The pattern commands: the XM volume column and the effect commands of both
// formats. The sequencer runs them for a channel on every tick on which the
// channel is not waiting for a note delay, volume column first, and then
// applies the modulators they switched on in its panning, volume and pitch
// stages of the same tick (the apply* functions below).
#pragma once

#include "sound/modplayer/ModContext.h"

namespace modplayer {

// Modulators switched on for the current tick, returned by the command runners.
enum : unsigned { kModArpeggio = 1, kModVibrato = 2, kModTremolo = 4, kModPanbrello = 8 };

// Effect codes: effect number x 16; E and X add their parameter's high nibble.
enum : int {
    kFxArpeggio = 0x00,
    kFxPortaUp = 0x10,
    kFxPortaDown = 0x20,
    kFxTonePorta = 0x30,
    kFxVibrato = 0x40,
    kFxTonePortaVolSlide = 0x50,
    kFxVibratoVolSlide = 0x60,
    kFxTremolo = 0x70,
    kFxSetPanning = 0x80,
    kFxSampleOffset = 0x90,
    kFxVolumeSlide = 0xA0,
    kFxPositionJump = 0xB0,
    kFxSetVolume = 0xC0,
    kFxPatternBreak = 0xD0,
    kFxFinePortaUp = 0xE1,
    kFxFinePortaDown = 0xE2,
    kFxGlissando = 0xE3,
    kFxVibratoWave = 0xE4,
    kFxSetFinetune = 0xE5,
    kFxPatternLoop = 0xE6,
    kFxTremoloWave = 0xE7,
    kFxFinePanning = 0xE8,
    kFxRetrigger = 0xE9,
    kFxFineVolUp = 0xEA,
    kFxFineVolDown = 0xEB,
    kFxNoteCut = 0xEC,
    kFxNoteDelay = 0xED,
    kFxPatternDelay = 0xEE,
    kFxSpeedTempo = 0xF0,
    kFxGlobalVolume = 0x100,
    kFxGlobalVolSlide = 0x110,
    kFxKeyOff = 0x140,
    kFxEnvelopePos = 0x150,
    kFxPanningSlide = 0x190,
    kFxMultiRetrig = 0x1B0,
    kFxTremor = 0x1D0,
    kFxExtraFineUp = 0x211,
    kFxExtraFineDown = 0x212,
    kFxPanbrelloWave = 0x215,
    kFxFinePatternDelay = 0x216,
    kFxSoundControl = 0x219,
    kFxHighOffset = 0x21A,
    kFxPanbrello = 0x220,
};

// The effect code of an effect number and parameter; `param` keeps only the
// low nibble for E and X.
int effectCode(int effect, int& param);

// The volume-column command of ch.rowVolCmd. `first` is the channel's trigger
// tick, `slide` the tick's slide factor (20.12).
unsigned runVolumeColumn(ModChannel& ch, bool first, int slide);

// The effect command of ch.rowEffect / ch.rowParam, likewise.
unsigned runEffect(ModContext& ctx, ModChannel& ch, bool first, int slide);

// Modulators, in the order the stages apply them.
void applyArpeggio(ModChannel& ch);
void applyGlissando(ModContext& ctx, ModChannel& ch);
void applyVibrato(ModChannel& ch, int slide);
int applyTremolo(const ModContext& ctx, ModChannel& ch, int volume, int slide);
int applyPanbrello(ModChannel& ch, int pan);

// Adds `delta` to a slid value, saturating far outside every musical range
// so that a slide left running on a silent channel can never overflow.
void slideBy(int32_t& value, int64_t delta);

} // namespace modplayer
