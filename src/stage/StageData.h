// SPDX-License-Identifier: MIT
// The stage data file: a versioned text file of stages, each a list of
// integer triples, required at start-up and checked strictly.
//
//   Tovaskin Qell StageData Ver. %8d   version (overridden by the third line)
//   number of stages: %d               1..16
//   version: %8d                       must be 61126
//   then per stage i:
//   begin stage: %d                    must be i
//   data length: %d                    n, 1..256
//   %d, %d, %d                         n triples
//
// Lines are read with scanf's rules (TextScanner): white space in a format
// matches any run of white space, a literal that does not match stops that
// read and the next read starts where it stopped.
//
// TStage::init loads data/stage.txt through LoadStageDataE; the fuzz target
// and the tests call it directly.
#pragma once

struct StageData {
    static constexpr int kMaxStages = 16;
    static constexpr int kMaxTriples = 256;
    static constexpr int kVersion = 61126;
    // Larger than any file the format can describe (16 x 256 long triples).
    static constexpr int kMaxFileBytes = 1 << 20;

    // Every integer -1, no stages.
    StageData();

    int stageTable[kMaxStages][kMaxTriples][3];
    int stageCount;
};

// Loads path into data. 0; -3 when the file cannot be opened (or is larger
// than kMaxFileBytes), the version is not 61126, the stage count is not
// positive, a stage number is out of order or a length is not positive; -4
// for more than 16 stages or more than 256 triples; -1 when a triple line
// yields no value. Triples read before a failure stay in the table, and
// stageCount stays set once the header has passed.
int LoadStageDataE(StageData& data, const char* path);
