// SPDX-License-Identifier: MIT
// Shared check for the asset tools' error tables: each case is an input text,
// the line its error must name and a fragment of the message.
#pragma once

#include "ParamText.h"

#include <gtest/gtest.h>

#include <string>

struct ParamErrorCase {
    const char* text;
    int line;
    const char* message;
};

// Runs parse on every case's text and checks the ParamError it must throw.
template <size_t N, typename Parse>
void expectParamErrors(const ParamErrorCase (&cases)[N], Parse parse) {
    for (const ParamErrorCase& c : cases) {
        try {
            parse(std::string(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ParamError& e) {
            std::string what = e.what();
            EXPECT_EQ(c.line, e.line()) << c.text;
            EXPECT_EQ(0u, what.rfind("line " + std::to_string(c.line) + ": ", 0)) << what;
            EXPECT_NE(std::string::npos, what.find(c.message)) << what << " / " << c.text;
        }
    }
}
