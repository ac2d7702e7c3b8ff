// SPDX-License-Identifier: MIT
// xmcompose: builds an XM module from a text score (see ScoreParser.h).
//
//   xmcompose SCORE.txt OUTPUT.xm
//
// Run by the build (assets/sound.cmake) for every song in assets/music/.
#include "ParamText.h"
#include "ScoreParser.h"
#include "WavWriter.h"
#include "XmWriter.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xmcompose SCORE.txt OUTPUT.xm\n");
        return 2;
    }
    try {
        std::vector<uint8_t> bytes = writeXm(parseScore(readParamFile(argv[1])));
        if (!writeBinaryFile(argv[2], bytes)) {
            std::fprintf(stderr, "xmcompose: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
