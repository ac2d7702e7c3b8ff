// SPDX-License-Identifier: MIT
// The sequencer: MOD__Render steps a loaded song tick by tick, reading rows,
// triggering notes, running the pattern commands (ModEffects) and turning each
// channel's state into the gains and resampling step that the mixer
// (MOD__Mix) plays until the next tick. Also rewinding, the song's end and
// looping, the period arithmetic and the settings the music stream changes.
#include "sound/modplayer/ModEffects.h"
#include "sound/modplayer/ModPlayer.h"
#include "sound/modplayer/ModTables.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace modplayer;

namespace {

constexpr int kMaxVolume = 0x40000;
constexpr int kMaxPan = 0xFF000;
constexpr int kFullPan = 256 << 12;
constexpr int kLastEnvTick = MOD_ENV_TICKS - 1;
constexpr int kHighestNote = 118;

// Frames per tick: 2.5 ticks per second per unit of tempo. A tempo below 1
// counts as 1, and a tick always lasts at least one frame, so that a song
// with a silly tempo or a very low rate cannot stall the renderer.
int framesPerTick(int rate, int tempo) {
    int64_t frames = int64_t(rate) * 5 / (int64_t(std::max(tempo, 1)) * 2);
    return int(std::clamp<int64_t>(frames, 1, INT_MAX));
}

// Continuous effects add slide x amount on every tick of a row, so that a row
// of `speed` ticks moves them by about speed - 1 times the amount.
int slideFactor(int speed) {
    speed = std::max(speed, 1);
    return (speed * 4096 - 4096) / speed;
}

// Auto-vibrato's random waveform needs values 0..0x1FF; a private generator
// keeps renders reproducible whatever else in the process calls rand().
int randomWave() {
    static uint32_t state = 0x2545F491u;
    state = state * 1664525u + 1013904223u;
    return int((state >> 16) & 0x1FF) - 256;
}

void resetChannel(const ModContext& ctx, ModChannel& ch, int index) {
    ch = ModChannel{};
    ch.rowNote = ch.rowRealNote = ch.rowInstrument = -1;
    ch.chanVolume = 4096;
    ch.retrigInterval = ch.retrigVolume = 1;
    ch.fadeVolume = 0x10000;
    int pan = 0x80000;
    if (ctx.songType == MOD_SONG_MOD) {
        // Amiga channel layout: left, right, right, left.
        int slot = index % 4;
        pan = (slot == 0 || slot == 3) ? 0 : kMaxPan;
    }
    ch.notePan = ch.finalPan = pan;
}

ModPattern* patternAt(const ModContext& ctx, int order) {
    if (order < 0 || order >= MOD_MAX_ORDERS) return nullptr;
    return ctx.patterns[ctx.orders[order]];
}

void restartEnvelopes(ModChannel& ch) {
    ch.volEnvPos = ch.panEnvPos = 0;
    ch.avPos = ch.avAmount = 0;
    ch.retrigCount = 0;
}

void triggerRow(ModContext& ctx, ModChannel& ch, const ModCell& cell, int code, int param) {
    const int n = cell.note;
    const int k = (n >= 1 && n <= MOD_NOTES) ? n - 1 : -1;
    const int i = cell.instrument;
    const int j = (i >= 1 && i <= std::min(ctx.numInstruments, MOD_MAX_INSTRUMENTS)) ? i - 1 : -1;
    const bool xm = ctx.songType == MOD_SONG_XM;
    int realNote = -1;
    int rowPeriod = 0;

    if (n == MOD_NOTE_KEY_OFF) {
        if (j != -1) ch.selInstrument = ctx.instruments[j];
        ch.keyOff = -1;
    } else if (k == -1) {
        // An instrument without a note re-reads the playing sample's defaults
        // and restarts the envelopes without restarting the sound.
        if (j != -1) {
            ch.keyOff = 0;
            ch.selInstrument = ctx.instruments[j];
            if (ch.curSample) {
                ch.noteVolume = ch.curSample->defVolume * 4096;
                if (xm) ch.notePan = ch.curSample->defPan * 4096;
            }
            restartEnvelopes(ch);
        }
    } else {
        const bool tonePorta =
            code == kFxTonePorta || code == kFxTonePortaVolSlide || cell.volCmd >= 0xF0;
        bool restart = !tonePorta;
        if (j != -1) {
            ch.keyOff = 0;
            ch.selInstrument = ctx.instruments[j];
            if (ch.selInstrument != ch.curInstrument) restart = true;
            restartEnvelopes(ch);
        }
        ch.curInstrument = ch.selInstrument;
        ch.curSample = ch.curInstrument ? ch.curInstrument->noteSample[k] : nullptr;
        const ModSample* s = ch.curSample;
        if (!s) {
            ch.noteVolume = 0;
        } else {
            if (j != -1) {
                ch.noteVolume = s->defVolume * 4096;
                if (xm) ch.notePan = s->defPan * 4096;
            }
            ch.noteFinetune = s->finetune;
            realNote = k + s->relNote;
            rowPeriod = MOD__NotePeriod(&ctx, ch.noteFinetune, realNote);
            ch.basePeriod = ch.tonePortaTarget = rowPeriod;
            if (restart) {
                ch.baseNote = realNote;
                ch.period = rowPeriod;
                ch.position = ch.positionFine = 0;
                ch.minPeriod = MOD__NotePeriod(&ctx, 0, kHighestNote);
                ch.maxPeriod = MOD__NotePeriod(&ctx, 0, 0);
                if (!(ch.vibWave & 4)) ch.vibPos = 0;
                if (!(ch.tremWave & 4)) ch.tremPos = 0;
            }
        }
    }

    ch.rowNote = n == MOD_NOTE_KEY_OFF ? MOD_NOTES : k;
    ch.rowRealNote = realNote;
    ch.rowInstrument = j;
    ch.rowVolCmd = cell.volCmd;
    ch.rowEffect = code;
    ch.rowParam = param;
    ch.rowPeriod = rowPeriod;
}

// Moves an envelope on by one tick: it holds at the sustain point until key
// off and jumps back to the loop start when it reaches the loop end.
void advanceEnvelope(int32_t& pos, int flags, int sustain, int loopStart, int loopEnd, int keyOff) {
    if (!((flags & MOD_ENV_SUSTAIN) && keyOff == 0 && pos == sustain)) ++pos;
    if ((flags & MOD_ENV_LOOP) && pos >= loopEnd) pos = loopStart;
}

int envelopeTick(int32_t& pos) {
    pos = std::clamp(pos, 0, kLastEnvTick);
    return pos;
}

void panningStage(ModChannel& ch, const ModInstrument& inst, unsigned mods) {
    ch.notePan = std::clamp(ch.notePan, 0, kMaxPan);
    int pan = ch.notePan * 256 / 255;
    if (mods & kModPanbrello) pan = applyPanbrello(ch, pan);
    if (inst.panFlags & MOD_ENV_ON) {
        int e = inst.panTable[envelopeTick(ch.panEnvPos)];
        // The envelope swings the panning towards the nearer edge's far side
        // by at most the distance to that edge.
        if (pan >= 128 << 12)
            pan += (kFullPan - pan) * (e - 32) / 32;
        else
            pan += pan * (e - 32) / 32;
        pan = std::clamp(pan, 0, kFullPan);
        advanceEnvelope(ch.panEnvPos, inst.panFlags, inst.panSustain, inst.panLoopStart,
                        inst.panLoopEnd, ch.keyOff);
    }
    ch.finalPan = pan;
}

void volumeStage(ModContext& ctx, ModChannel& ch, const ModInstrument& inst, unsigned mods,
                 int slide) {
    ch.noteVolume = std::clamp(ch.noteVolume, 0, kMaxVolume);
    ctx.globalVolume = std::clamp(ctx.globalVolume, 0, kMaxVolume);
    int vol = ch.noteVolume;
    if (mods & kModTremolo) vol = applyTremolo(ctx, ch, vol, slide);
    if (ch.tremorMute) vol = 0;

    const bool envelope = inst.volFlags & MOD_ENV_ON;
    if (ch.keyOff == -1) {
        if (!envelope) {
            // Without an envelope to release, key off cuts the note.
            ch.noteVolume = 0;
            vol = 0;
            ch.keyOff = 0;
        } else {
            ch.fadeVolume = std::max(0, ch.fadeVolume - 2 * inst.fadeout);
        }
    } else {
        ch.fadeVolume = 0x10000;
    }
    vol = ((ch.fadeVolume >> 8) * vol) >> 8;

    if (envelope) {
        vol = inst.volTable[envelopeTick(ch.volEnvPos)] * vol >> 6;
        advanceEnvelope(ch.volEnvPos, inst.volFlags, inst.volSustain, inst.volLoopStart,
                        inst.volLoopEnd, ch.keyOff);
        vol = std::clamp(vol, 0, kMaxVolume);
    }

    ch.totalVolume =
        int32_t(((int64_t((ctx.globalVolume >> 6) * (vol >> 6) >> 12) * ch.chanVolume >> 12) *
                 ctx.masterVolume) >>
                6);
    ch.rightVolume = (ch.finalPan >> 12) * ch.totalVolume >> 8;
    ch.leftVolume = ch.totalVolume - ch.rightVolume;
    if (ch.surround) ch.leftVolume = -ch.leftVolume;
}

int autoVibratoWave(const ModInstrument& inst, int pos) {
    // Instrument waveform numbers: sine, square, ramp up, ramp down, random.
    static constexpr int8_t kByType[4] = {1, 5, 3, 2};
    if (inst.avType == 4) return randomWave();
    int type = (inst.avType >= 0 && inst.avType < 4) ? inst.avType : 0;
    return waveform(kByType[type], (pos >> 2) & 63);
}

// Playback step for a period, held to 1/2^32 of a frame: the 20.12 step
// and the 20 bits below it, which the mixer carries from frame to frame so
// that the pitch is exact on average. A zero period keeps the previous step.
// Very small or negative periods (modulation pushed past the clamp) and
// extreme rates give a step clamped to 1/4096..2^20 frames: positive, and
// small enough for the mixer's wide position arithmetic.
void updateStep(const ModContext& ctx, ModChannel& ch) {
    if (!ch.curSample || ch.outPeriod == 0 || ctx.rate <= 0) return;
    double period = ch.outPeriod / 4096.0;
    double freq;
    if (ctx.flags & MOD_FLAG_LINEAR) {
        freq = 8363.0 * std::exp2((4608.0 - period) / 768.0);
    } else {
        double clock = ctx.songType == MOD_SONG_MOD ? 3546894.6 : 3579364.0;
        freq = clock * 4.0 / std::max(period, 1.0);
    }
    // Scaling by a power of two is exact, so the 20.12 part is the step cut
    // to whole 1/4096ths, as it always was.
    constexpr double kFine = double(1 << 20);
    const double exact = std::clamp(freq * 4096.0 * kFine / ctx.rate, kFine,
                                    double(UINT32_MAX) * kFine + (kFine - 1));
    const uint64_t step = uint64_t(exact);
    ch.step = uint32_t(step >> 20);
    ch.stepFine = uint32_t(step & 0xFFFFF);
}

void pitchStage(ModContext& ctx, ModChannel& ch, const ModInstrument& inst, unsigned mods,
                int slide) {
    if (ch.period > ch.maxPeriod) ch.period = ch.maxPeriod;
    if (ch.period < ch.minPeriod) ch.period = ch.minPeriod;
    ch.outPeriod = ch.period;
    if (mods & kModArpeggio) applyArpeggio(ch);
    if (ch.glissando) applyGlissando(ctx, ch);
    if (mods & kModVibrato) applyVibrato(ch, slide);

    if (inst.avDepth && inst.avRate) {
        int full = inst.avDepth * 4096;
        if (inst.avSweep == 0)
            ch.avAmount = full;
        else if (ch.keyOff == 0)
            ch.avAmount = std::min(ch.avAmount + full / inst.avSweep, full);
        ch.avPos = (ch.avPos + inst.avRate) & 255;
        slideBy(ch.outPeriod, int64_t(autoVibratoWave(inst, ch.avPos)) * ch.avAmount >> 7);
    }
    updateStep(ctx, ch);
}

// Moves on by one tick and, at the end of a row, to the next row, following
// pending jumps and breaks; marks the song ended when it runs off its order
// list, reaches a 0xFF order or a missing pattern.
void advance(ModContext& ctx) {
    ++ctx.tick;
    if (ctx.tick < (ctx.patternDelay + 1) * std::max(ctx.curSpeed, 1) + ctx.fineDelay) return;
    ctx.tick = ctx.patternDelay = ctx.fineDelay = 0;
    if (ctx.jumpOrder != -1) {
        ctx.order = ctx.jumpOrder;
        ctx.jumpOrder = -1;
        ctx.row = -1;
        MOD__ClearPatternLoops(&ctx);
    }
    if (ctx.jumpRow != -1) {
        ctx.row = ctx.jumpRow;
        ctx.jumpRow = -1;
    } else {
        ++ctx.row;
    }
    const ModPattern* pattern = patternAt(ctx, ctx.order);
    if (!pattern) {
        ctx.ended = -1;
    } else if (ctx.row >= pattern->rows) {
        ++ctx.order;
        ctx.row = 0;
        MOD__ClearPatternLoops(&ctx);
    }
    if (ctx.order >= MOD_MAX_ORDERS || ctx.orders[ctx.order] == 0xFF || ctx.order >= ctx.songLength)
        ctx.ended = -1;
}

void processTick(ModContext& ctx) {
    const int slide = slideFactor(ctx.curSpeed);
    const ModPattern* pattern = patternAt(ctx, ctx.order);
    // After a restart at a later order position the row may be left over
    // from a longer pattern; such a row is skipped like a missing pattern.
    if (pattern && ctx.row >= 0 && ctx.row < pattern->rows) {
        const int channels = std::min(ctx.numChannels, MOD_MAX_CHANNELS);
        // A pattern stored without data holds no cells: all its rows are
        // empty, and the channels play on through them.
        static const ModCell kEmptyCell{};
        const ModCell* row = pattern->cells ? pattern->cells + ctx.row * ctx.numChannels : nullptr;
        for (int c = 0; c < channels; ++c) {
            ModChannel& ch = ctx.channels[c];
            const ModCell& cell = row ? row[c] : kEmptyCell;
            int param = cell.param;
            const int code = effectCode(cell.effect, param);
            bool trigger = ctx.tick == 0;
            bool waiting = false;
            if (code == kFxNoteDelay) {
                trigger = ctx.tick == param;
                waiting = ctx.tick < param;
            }
            if (trigger) triggerRow(ctx, ch, cell, code, param);
            unsigned mods = 0;
            if (!waiting) {
                mods = runVolumeColumn(ch, trigger, slide);
                mods |= runEffect(ctx, ch, trigger, slide);
            }
            if (ch.curInstrument && ch.curSample) {
                const ModInstrument& inst = *ch.curInstrument;
                panningStage(ch, inst, mods);
                volumeStage(ctx, ch, inst, mods, slide);
                pitchStage(ctx, ch, inst, mods, slide);
            }
        }
    }
    advance(ctx);
}

bool hasSong(const ModContext* ctx) {
    return ctx && ctx->songType != MOD_SONG_NONE;
}

} // namespace

int MOD__Reset(ModContext* ctx) {
    if (!hasSong(ctx)) return 0;
    // A song declaring speed or tempo 0 would stall the ticks; it plays at 1.
    ctx->curSpeed = std::max(ctx->initSpeed, 1);
    ctx->curTempo = std::max(ctx->initTempo, 1);
    ctx->tickSamples = framesPerTick(ctx->rate, ctx->curTempo);
    ctx->ended = ctx->tick = ctx->samplesToTick = ctx->row = 0;
    ctx->patternDelay = ctx->fineDelay = ctx->order = ctx->globalSlide = 0;
    ctx->globalVolume = kMaxVolume;
    ctx->gain = 4096;
    ctx->declickL = ctx->declickR = 0;
    ctx->jumpOrder = ctx->jumpRow = -1;
    for (int c = 0; c < MOD_MAX_CHANNELS; ++c) resetChannel(*ctx, ctx->channels[c], c);
    return -1;
}

int MOD__SetRate(ModContext* ctx, int hz) {
    if (!ctx) return 0;
    ctx->rate = hz > 0 ? hz : 44100;
    return -1;
}

int MOD__SetLoop(ModContext* ctx, int flag) {
    if (!ctx) return 0;
    ctx->loop = flag;
    return -1;
}

int MOD__SetVolume(ModContext* ctx, int v) {
    if (!ctx) return 0;
    // Volumes above 256 (unity) would overflow the gain arithmetic.
    ctx->masterVolume = v > 0 ? std::min(v, 256) * 4096 / 256 : 0;
    return -1;
}

int MOD__SetAutoGain(ModContext* ctx, int flag) {
    if (!ctx) return 0;
    ctx->autoGain = flag;
    return -1;
}

int MOD__ClearPatternLoops(ModContext* ctx) {
    if (!ctx) return 0;
    for (ModChannel& ch : ctx->channels) ch.loopCount = ch.loopRow = 0;
    return -1;
}

int MOD__NotePeriod(ModContext* ctx, int finetune, int note) {
    if (!ctx) return 0;
    note = std::clamp(note, 0, kHighestNote);
    finetune = std::clamp(finetune, -128, 127);
    if (ctx->flags & MOD_FLAG_LINEAR) return (120 - note) * (1 << 18) - finetune * (1 << 11);
    int octave = note / 12;
    int index = (note % 12) * 8 + (finetune >> 4); // >> 4 floors negative finetunes
    int fraction = finetune & 15;
    int value = ((16 - fraction) * finePeriod(index) + fraction * finePeriod(index + 1)) * 2;
    return value << (12 - octave);
}

int MOD__NearestNote(ModContext* ctx, int period, int finetune) {
    if (!ctx) return 0;
    if (ctx->flags & MOD_FLAG_LINEAR) {
        int64_t half = int64_t(241) << 17; // 120.5 x 2^18
        return int((half - int64_t(finetune) * 2048 - period) / (1 << 18));
    }
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int n = 0; n <= kHighestNote; ++n) {
        int64_t distance = std::abs(int64_t(MOD__NotePeriod(ctx, finetune, n)) - period);
        if (distance <= bestDistance) { // the higher note wins a tie
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

int MOD__Render(ModContext* ctx, void* out, int frames) {
    if (!hasSong(ctx) || !out) return 0;
    auto* dst = static_cast<uint8_t*>(out);
    constexpr int kFrameBytes = 4;
    while (frames > 0) {
        if (ctx->samplesToTick > 0) {
            int n = std::min(ctx->samplesToTick, frames);
            MOD__Mix(ctx, dst, n);
            ctx->samplesToTick -= n;
            dst += size_t(n) * kFrameBytes;
            frames -= n;
            if (frames == 0) break;
        }
        if (ctx->ended == -1) {
            if (ctx->loop == 0) {
                // Not looping: one silent tick, then the song from the top.
                MOD__Reset(ctx);
                ctx->samplesToTick += ctx->tickSamples;
                continue;
            }
            ctx->order = ctx->restart < ctx->songLength ? ctx->restart : 0;
            if (ctx->order == 0) MOD__Reset(ctx);
            ctx->ended = 0;
        }
        processTick(*ctx);
        ctx->tickSamples = framesPerTick(ctx->rate, ctx->curTempo);
        ctx->samplesToTick += ctx->tickSamples;
    }
    return -1;
}
