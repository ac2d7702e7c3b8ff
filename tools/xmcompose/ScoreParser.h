// SPDX-License-Identifier: MIT
// Reads a tracker-style text score and builds the XM module it describes.
//
// A score is made of song keys, instrument blocks, patterns and order lines:
//
//   name      "title theme"          song name (20 characters kept)
//   channels  8                      1..32
//   speed     6                      ticks per row
//   tempo     125                    XM tempo (BPM)
//   restart   0                      order position the song loops back to
//   frequencies linear               or "amiga"
//
//   instrument 1 lead                numbered 1, 2, 3... in order; block ends at "end"
//     sample   pingpong              oneshot | forward | pingpong
//     bits     16                    8 or 16
//     root     C-4                   note at which the sample plays at its own rate
//     volume 48 / panning 128 / fadeout 800
//     envelope 0:0 2:64 20:40        volume envelope, tick:value (0..64), up to 12 points
//     sustain  2 / envloop 1 3       point numbers
//     autovibrato sine 0 4 10        waveform (sine square rampdown rampup) sweep depth rate
//     cycles 8 / partials 1 .5 .33 / chorus 7 .5    looped samples
//     ...synth voice keys (rate, peak, length, layer...) as in sound-effect files
//   end
//
//   pattern verse 64                 name and row count (1..256)
//   00 | C-4 01 v48 ... | ... .. ... ... | ...
//
// A row line starts with its row number (decimal, rows ascending; rows left
// out are empty) and holds one cell per channel between bars. A cell is four
// fields: note (C-4, C#4, "===" key off, "..." none), instrument (decimal,
// ".." none), volume column ("..." none or a letter and two decimal digits:
// v00-v64 volume, d/c slide down/up, b/a fine slide down/up, u vibrato speed,
// h vibrato depth, p panning, l/r panning slide, g tone portamento; 00-15)
// and effect ("..." none, or the effect's letter or digit and two hex digits,
// such as A0F, 037, B00, D00).
//
//   order intro verse verse chorus   pattern names in play order; may repeat
//
// Every error throws ParamError naming the line.
#pragma once

#include "XmModule.h"

#include <string>

XmModule parseScore(const std::string& text);
