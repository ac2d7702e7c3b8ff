// SPDX-License-Identifier: MIT
#include "sound/modplayer/ModEffects.h"

#include "sound/modplayer/ModPlayer.h"
#include "sound/modplayer/ModTables.h"

#include <algorithm>

namespace modplayer {
namespace {

// Turns a channel's row commands into changes to its period, volume, panning and sample position,
// and to song state such as speed, jumps and global volume. Parameters are mostly taken up on the
// `first` tick and kept in channel fields, which later ticks and later rows with a zero parameter
// reuse. Periods, volumes and pannings are 20.12 fixed point, so a stored speed times `slide` is
// one tick's movement. Vibrato, tremolo, arpeggio and panbrello are only flagged in the returned
// mask; the apply functions then alter output values and leave the channel's underlying period,
// volume and panning untouched.
constexpr int kMaxVolume = 0x40000;
constexpr int kMaxPan = 0xFF000;
constexpr int kCentrePan = 0x7F800;
// Leaves room for the sum of two limited values to fit in 32 bits.
constexpr int64_t kSlideLimit = int64_t(1) << 30;
// Modulator positions only matter modulo one waveform cycle; keeping them
// there stops long-running modulation from overflowing.
constexpr int kWaveCycle20_12 = (64 << 12) - 1;

bool isMod(const ModContext& ctx) {
    return ctx.songType == MOD_SONG_MOD;
}

// MOD songs store a zero parameter (stopping the command); XM songs keep the
// previous value, so a zero parameter repeats the last one.
bool storesParam(const ModContext& ctx, int param) {
    return param != 0 || isMod(ctx);
}

void clampVolume(int32_t& v) {
    v = std::clamp(v, 0, kMaxVolume);
}

// Moves the period towards the target and stops exactly on it. The sum is formed in 64 bits, so a
// large step cannot wrap before min or max cuts it back to the target.
void tonePortaStep(ModChannel& ch, int slide) {
    int64_t amount = int64_t(ch.tonePortaSpeed) * slide;
    if (ch.tonePortaTarget > ch.period)
        ch.period = int32_t(std::min<int64_t>(ch.period + amount, ch.tonePortaTarget));
    else if (ch.tonePortaTarget < ch.period)
        ch.period = int32_t(std::max<int64_t>(ch.period - amount, ch.tonePortaTarget));
}

// Axy and the volume half of 5xy and 6xy.
void volumeSlide(const ModContext& ctx, ModChannel& ch, bool first, int param, int slide) {
    // A nonzero x wins over y: 0x0A stores -10 and 0x3A stores 3. With a slide factor of 4096, -10
    // lowers the volume by ten units.
    if (first && storesParam(ctx, param)) {
        int x = param >> 4, y = param & 15;
        ch.volSlide = x ? x : -y;
    }
    // No clamp here: the volume can leave its range until the next runVolumeColumn call limits it.
    slideBy(ch.noteVolume, int64_t(ch.volSlide) * slide);
}

void setPanning(const ModContext& ctx, ModChannel& ch, int param) {
    // Surround is dropped even when a MOD parameter matches none of the cases below and the
    // panning stays as it was.
    ch.surround = 0;
    if (!isMod(ctx)) {
        // XM uses the whole byte, so 255 gives 0xFF000, which is kMaxPan.
        ch.notePan = param * 4096;
    } else if (param == 0xA4) {
        // Tracker convention: 0xA4 is centre with the left side phase-inverted.
        ch.notePan = kCentrePan;
        ch.surround = -1;
    } else if (param <= 0x80) {
        // MOD parameters run from 0 to 0x80, and the larger factor stretches them to the same
        // range: 0x80 * 0x1FE0 is 0xFF000.
        ch.notePan = param * 0x1FE0;
    }
}

void sampleOffset(ModChannel& ch, int param) {
    if (ch.rowPeriod == 0) return; // the row's note found no sample
    if (param) ch.offsetMem = param;
    // The parameter counts blocks of 256 sample frames and highOffset counts blocks of 65536. With
    // highOffset 1 and parameter 0x20 the offset is (256 + 32) * 256 = 73728.
    int64_t offset = (int64_t(ch.highOffset) * 256 + ch.offsetMem) * 256;
    const ModSample* s = ch.curSample;
    // An offset past the end of a looped sample is folded into the loop. With loop start 1000,
    // loop length 500 and sample length 1500, offset 2048 becomes 1000 + 1048 % 500 = 1048. A zero
    // loop length must be kept out, since it would divide by zero.
    if (s && (s->mixFlags & MOD_MIX_LOOPED) && s->loopLength > 0 && offset >= s->length)
        offset = s->loopStart + (offset - s->loopStart) % s->loopLength;
    // Past the end of an unlooped sample the channel stays silent.
    ch.position = uint64_t(offset) * 4096;
    ch.positionFine = 0;
}

// Restarts the note from the sample's beginning at its base period, which discards any portamento
// so far. Envelope positions restart too, but noteVolume is kept.
void retrigger(ModContext& ctx, ModChannel& ch) {
    if (ch.rowInstrument != -1) {
        ModInstrument* inst = ctx.instruments[ch.rowInstrument];
        ch.selInstrument = ch.curInstrument = inst;
        ch.period = ch.basePeriod;
        // baseNote includes the sample's relative note and can leave the
        // note map; the sample already playing then keeps playing.
        if (inst && ch.baseNote >= 0 && ch.baseNote < MOD_NOTES)
            ch.curSample = inst->noteSample[ch.baseNote];
    } else {
        ch.selInstrument = ch.curInstrument;
        ch.period = ch.basePeriod;
    }
    ch.position = ch.positionFine = 0;
    ch.volEnvPos = ch.panEnvPos = 0;
    ch.avPos = ch.avAmount = 0;
}

void retrigVolume(ModChannel& ch) {
    // Entries 6, 7, 14 and 15 are zero because those codes scale the volume instead; codes 0 and 8
    // leave it unchanged.
    static constexpr int8_t kAdd[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    int code = ch.retrigVolume & 15;
    // Multipliers are in sixteenths: 10 is 0.625, 8 a half, 24 one and a half and 32 double. Zero
    // means the code adds rather than scales.
    int multiplier = 0;
    switch (code) {
    case 6:
        multiplier = 10;
        break;
    case 7:
        multiplier = 8;
        break;
    case 0xE:
        multiplier = 24;
        break;
    case 0xF:
        multiplier = 32;
        break;
    default:
        break;
    }
    if (multiplier) {
        ch.noteVolume =
            int32_t(std::min<int64_t>(int64_t(ch.noteVolume) * multiplier >> 4, kMaxVolume));
    } else {
        slideBy(ch.noteVolume, kAdd[code] * 4096);
        clampVolume(ch.noteVolume);
    }
}

// Runs on the first tick as well as later ones. Each nibble has its own memory, so a zero nibble
// keeps the old interval or volume code.
void multiRetrig(ModChannel& ch, bool first, int param) {
    if (first) {
        if (param & 15) ch.retrigInterval = param & 15;
        if (param >> 4) ch.retrigVolume = param >> 4;
    }
    // The count is not cleared on a new row, so the rhythm carries over rows. A restart leaves it
    // at 1 after the increment below, so interval 3 restarts again three calls later.
    if (ch.retrigInterval && ch.retrigCount >= ch.retrigInterval) {
        ch.position = ch.positionFine = 0;
        ch.retrigCount = 0;
        retrigVolume(ch);
    }
    ++ch.retrigCount;
}

// Each phase lasts its nibble plus one tick. Parameter 0x21 gives 3 and 2: after the first tick,
// which only sets up the count, three ticks sound and two are muted, then the cycle repeats.
void tremor(ModChannel& ch, bool first, int param) {
    if (first) {
        if (param) {
            ch.tremorOn = (param >> 4) + 1;
            ch.tremorOff = (param & 15) + 1;
        }
        ch.tremorCount = 0;
        return;
    }
    // runEffect clears the mute before each call, so it has to be set again on each silent tick.
    if (ch.tremorCount >= ch.tremorOn) ch.tremorMute = -1;
    if (++ch.tremorCount >= ch.tremorOn + ch.tremorOff) ch.tremorCount = 0;
}

void speedOrTempo(ModContext& ctx, int param) {
    if (param == 0) return;
    // MOD counts 32 as a speed, XM as a tempo.
    int lastSpeed = isMod(ctx) ? 32 : 31;
    if (param <= lastSpeed)
        ctx.curSpeed = param;
    else
        ctx.curTempo = param;
}

// E commands (code 0xE0 + x), parameter y.
unsigned runExtended(ModContext& ctx, ModChannel& ch, int code, int y, bool first) {
    if (!first) {
        // A zero interval would divide by zero below; 1 makes the note restart on each later tick.
        int interval = y ? y : 1;
        if (code == kFxRetrigger && ctx.tick % interval == 0) retrigger(ctx, ch);
        if (code == kFxNoteCut && ctx.tick == y) ch.noteVolume = 0;
        return 0;
    }
    switch (code) {
    case kFxFinePortaUp:
    case kFxFinePortaDown:
        // Both directions share this memory. The period falls as pitch rises, so the upward
        // command subtracts.
        if (storesParam(ctx, y)) ch.finePorta = y * 4;
        slideBy(ch.period, int64_t(code == kFxFinePortaUp ? -ch.finePorta : ch.finePorta) * 4096);
        break;
    case kFxGlissando:
        ch.glissando = y ? -1 : 0;
        break;
    case kFxVibratoWave:
        ch.vibWave = y;
        break;
    case kFxSetFinetune:
        if (isMod(ctx)) {
            // The nibble is signed: 7 gives 112, while 9 means -7 and gives -112.
            ch.noteFinetune = (y < 8 ? y : y - 16) * 16;
            // basePeriod changes too, so that a later retrigger returns to the new tuning.
            ch.period = ch.basePeriod = MOD__NotePeriod(&ctx, ch.noteFinetune, ch.baseNote);
        }
        break;
    case kFxPatternLoop:
        if (y == 0) {
            // A loop jumps back onto this row and runs the command again; clearing the count then
            // would make the loop endless.
            if (ch.loopRow != ctx.row) {
                ch.loopRow = ctx.row;
                ch.loopCount = 0;
            }
        } else if (ch.loopCount < y) {
            ++ch.loopCount;
            ctx.jumpRow = ch.loopRow;
        }
        break;
    case kFxTremoloWave:
        ch.tremWave = y;
        break;
    case kFxFinePanning:
        ch.notePan = y * 0x11000;
        // Spreads 16 steps over the full range: 15 * 0x11000 is 0xFF000.
        break;
    case kFxFineVolUp:
    case kFxFineVolDown:
        if (storesParam(ctx, y)) ch.fineVolSlide = y;
        slideBy(ch.noteVolume,
                int64_t(code == kFxFineVolUp ? ch.fineVolSlide : -ch.fineVolSlide) * 4096);
        break;
    case kFxNoteCut:
        if (ctx.tick == y) ch.noteVolume = 0;
        break;
    case kFxPatternDelay:
        ctx.patternDelay = y;
        break;
    default:
        break; // E0y, E9y's first tick, EDy (handled by the trigger)
    }
    return 0;
}

// X commands (code 0x210 + x), parameter y.
void runExtraXM(ModContext& ctx, ModChannel& ch, int code, int y, bool first) {
    switch (code) {
    case kFxExtraFineUp:
    case kFxExtraFineDown:
        if (!first) break;
        // One unit here is a quarter of the fine portamento step, which stores y * 4.
        if (y) ch.extraFinePorta = y;
        slideBy(ch.period,
                int64_t(code == kFxExtraFineUp ? -ch.extraFinePorta : ch.extraFinePorta) * 4096);
        break;
    case kFxPanbrelloWave:
        ch.panbWave = y;
        break;
    case kFxFinePatternDelay:
        if (first) ctx.fineDelay = y;
        break;
    case kFxSoundControl:
        if (y == 0) {
            ch.surround = 0;
        } else if (y == 1) {
            ch.notePan = kCentrePan;
            ch.surround = -1;
        }
        break;
    case kFxHighOffset:
        ch.highOffset = y;
        break;
    default:
        break;
    }
}

} // namespace

void slideBy(int32_t& value, int64_t delta) {
    // The addition is done in 64 bits and limited before narrowing, so the cast cannot wrap.
    value = int32_t(std::clamp(value + delta, -kSlideLimit, kSlideLimit));
}

int effectCode(int effect, int& param) {
    if (effect == 14 || effect == 33) {
        // Effect 14 with parameter 0x93 gives code 0xE9 and leaves 3 in param. Effect 33 starts at
        // 0x210. param must fit in a byte, or its upper part would spill into the effect number.
        int code = effect * 16 + (param >> 4);
        param &= 15;
        return code;
    }
    return effect * 16;
}

unsigned runVolumeColumn(ModChannel& ch, bool first, int slide) {
    int v = ch.rowVolCmd & 0xFF;
    int h = v >> 4;
    int x = v & 15;
    unsigned mods = 0;
    // Every command but set volume, set panning and tone portamento shares
    // one nibble of memory: a zero parameter repeats the last nonzero one.
    if (h >= 6 && h != 0xC && h != 0xF) {
        if (x)
            ch.volCmdMem = x;
        else
            x = ch.volCmdMem;
    }
    switch (h) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        // 0x10 is silence and 0x50 is 64 units, the maximum; 0x51 to 0x5F exceed it and are cut by
        // the clamp at the end.
        if (first) ch.noteVolume = (v - 0x10) * 4096;
        break;
    case 6:
    case 7:
        // volSlide is also the memory of the effect column's volume slide, so a later XM slide
        // with a zero parameter continues this one.
        if (first) ch.volSlide = h == 6 ? -x : x;
        slideBy(ch.noteVolume, int64_t(ch.volSlide) * slide);
        break;
    case 8:
    case 9:
        if (first) {
            ch.fineVolSlide = h == 8 ? -x : x;
            slideBy(ch.noteVolume, int64_t(ch.fineVolSlide) * 4096);
        }
        break;
    case 0xA:
        if (first) ch.vibSpeed = x;
        mods |= kModVibrato;
        break;
    case 0xB:
        if (first) ch.vibDepth = x;
        mods |= kModVibrato;
        break;
    case 0xC:
        if (first) ch.notePan = x * 0x11000;
        break;
    case 0xD:
    case 0xE:
        if (first) ch.panSlide = h == 0xD ? -4 * x : 4 * x;
        slideBy(ch.notePan, int64_t(ch.panSlide) * slide);
        break;
    case 0xF:
        // x * 64 equals the effect command's p * 4 with p = x * 16, so both columns share one
        // speed scale.
        if (first && x) ch.tonePortaSpeed = x * 64;
        tonePortaStep(ch, slide);
        break;
    default:
        break;
    }
    // Runs even when the column is empty, and so also limits what runEffect left out of range on
    // an earlier tick.
    clampVolume(ch.noteVolume);
    ch.notePan = std::clamp(ch.notePan, 0, kMaxPan);
    return mods;
}

unsigned runEffect(ModContext& ctx, ModChannel& ch, bool first, int slide) {
    const int code = ch.rowEffect;
    const int p = ch.rowParam;
    const int x = p >> 4, y = p & 15;
    unsigned mods = 0;
    // Ends a mute left by tremor as soon as another command, or none, takes its place.
    if (code != kFxTremor) ch.tremorMute = 0;

    // For these two groups rowParam must already be reduced to its low nibble by effectCode, since
    // p is passed on as y.
    if ((code & ~15) == 0xE0) return runExtended(ctx, ch, code, p, first);
    if ((code & ~15) == 0x210) {
        runExtraXM(ctx, ch, code, p, first);
        return 0;
    }
    switch (code) {
    case kFxArpeggio:
        if (p == 0) break;
        if (first) {
            // The low nibble comes first: parameter 0x47 plays the base note, then 7 semitones up,
            // then 4 up. Starting arpTick at 0 leaves the first tick on the base note.
            ch.arpPeriod1 = MOD__NotePeriod(&ctx, ch.noteFinetune, ch.baseNote + y);
            ch.arpPeriod2 = MOD__NotePeriod(&ctx, ch.noteFinetune, ch.baseNote + x);
            ch.arpTick = 0;
        }
        mods |= kModArpeggio;
        break;
    case kFxPortaUp:
    case kFxPortaDown:
        if (first && storesParam(ctx, p)) ch.portaSpeed = p * 4;
        slideBy(ch.period, int64_t(code == kFxPortaUp ? -ch.portaSpeed : ch.portaSpeed) * slide);
        break;
    case kFxTonePorta:
        if (first && p) ch.tonePortaSpeed = p * 4;
        tonePortaStep(ch, slide);
        break;
    case kFxVibrato:
        if (first) {
            if (y) ch.vibDepth = y;
            if (x) ch.vibSpeed = x;
        }
        mods |= kModVibrato;
        break;
    case kFxTonePortaVolSlide:
        // The parameter belongs to the volume slide alone; the portamento continues at its stored
        // speed.
        volumeSlide(ctx, ch, first, p, slide);
        tonePortaStep(ch, slide);
        break;
    case kFxVibratoVolSlide:
        mods |= kModVibrato;
        volumeSlide(ctx, ch, first, p, slide);
        break;
    case kFxTremolo:
        if (first) {
            if (y) ch.tremDepth = y;
            if (x) ch.tremSpeed = x;
        }
        mods |= kModTremolo;
        break;
    case kFxSetPanning:
        if (first) setPanning(ctx, ch, p);
        break;
    case kFxSampleOffset:
        if (first) sampleOffset(ch, p);
        break;
    case kFxVolumeSlide:
        volumeSlide(ctx, ch, first, p, slide);
        break;
    case kFxPositionJump:
        // Without looping a jump back would replay the song forever.
        if (first && (ctx.loop != 0 || p >= ctx.order)) ctx.jumpOrder = p;
        break;
    case kFxSetVolume:
        if (first) ch.noteVolume = p * 4096;
        break;
    case kFxPatternBreak:
        if (first) {
            // Parameter 0x32 means row 32, not 50. A position jump run after this one replaces
            // only jumpOrder and keeps the row.
            ctx.jumpRow = x * 10 + y; // decimal row number
            ctx.jumpOrder = ctx.order + 1;
        }
        break;
    case kFxSpeedTempo:
        if (first) speedOrTempo(ctx, p);
        break;
    case kFxGlobalVolume:
        if (first) ctx.globalVolume = p * 4096;
        break;
    case kFxGlobalVolSlide:
        if (first && p) ctx.globalSlide = x ? x : -y;
        slideBy(ctx.globalVolume, int64_t(ctx.globalSlide) * slide);
        break;
    case kFxKeyOff:
        if (first) ch.keyOff = -1;
        break;
    case kFxEnvelopePos:
        if (first) ch.volEnvPos = ch.panEnvPos = p;
        break;
    case kFxPanningSlide:
        // Here y wins over x, the reverse of the volume slide: 0x03 stores -12 and 0x30 stores 12.
        if (first && p) ch.panSlide = y ? -4 * y : 4 * x;
        slideBy(ch.notePan, int64_t(ch.panSlide) * slide);
        break;
    case kFxMultiRetrig:
        multiRetrig(ch, first, p);
        break;
    case kFxTremor:
        ch.tremorMute = 0;
        tremor(ch, first, p);
        break;
    case kFxPanbrello:
        if (first) {
            if (y) ch.panbDepth = y;
            if (x) ch.panbSpeed = x;
        }
        mods |= kModPanbrello;
        break;
    default:
        break; // unused effect numbers do nothing
    }
    return mods;
}

void applyArpeggio(ModChannel& ch) {
    if (ch.arpTick == 1)
        ch.outPeriod = ch.arpPeriod1;
    else if (ch.arpTick == 2)
        ch.outPeriod = ch.arpPeriod2;
    // Advances after use, giving the cycle base, arpPeriod1, arpPeriod2.
    ch.arpTick = (ch.arpTick + 1) % 3;
}

// Rounds only the output period to a note, so ch.period keeps sliding smoothly underneath. It must
// precede vibrato, whose small swings would otherwise be rounded away.
void applyGlissando(ModContext& ctx, ModChannel& ch) {
    int note = MOD__NearestNote(&ctx, ch.outPeriod, ch.noteFinetune);
    ch.outPeriod = MOD__NotePeriod(&ctx, ch.noteFinetune, note);
}

void applyVibrato(ModChannel& ch, int slide) {
    int w = effectWave(ch.vibWave, ch.vibPos >> 12);
    // The mask wraps the position because 64 << 12 is a power of two. At speed 4 and a slide of
    // 4096, a tick advances 4 of 64 steps, so a cycle takes 16 ticks.
    ch.vibPos = (ch.vibPos + ch.vibSpeed * slide) & kWaveCycle20_12;
    slideBy(ch.outPeriod, int64_t(w) * 256 * ch.vibDepth);
}

int applyTremolo(const ModContext& ctx, ModChannel& ch, int volume, int slide) {
    int w = effectWave(ch.tremWave, ch.tremPos >> 12);
    ch.tremPos = (ch.tremPos + ch.tremSpeed * slide) & kWaveCycle20_12;
    // The same depth swings the volume half as far in a MOD as in an XM.
    int scale = isMod(ctx) ? 64 : 128;
    return std::clamp(volume + w * scale * ch.tremDepth, 0, kMaxVolume);
}

int applyPanbrello(ModChannel& ch, int pan) {
    // The position counts quarter steps, 256 to a cycle, and the reading runs 4 wave steps ahead
    // of it.
    int w = effectWave(ch.panbWave, (ch.panbPos + 16) >> 2);
    pan += ((w * ch.panbDepth + 2) >> 3) * 4096;
    // Advances by a fixed amount per call, unlike vibrato and tremolo, which scale with slide.
    ch.panbPos = (ch.panbPos + ch.panbSpeed) & 255;
    return std::clamp(pan, 0, 256 << 12);
}

} // namespace modplayer
