// SPDX-License-Identifier: MIT
#include "app/Startup.h"

#include "app/GamePaths.h"
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/GmMain.h"
#include "core/GmSettings.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <QbVersion.h>
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// The installed data folder, relative to the installed game's folder; the
// build sets it from its install directories.
#ifndef QB_INSTALLED_DATA_DIR
#define QB_INSTALLED_DATA_DIR ""
#endif

namespace {
// Allegro's timer thread calls this; it only advances the clock.
void timerCallback() {
    onTimerTick();
}
END_OF_FUNCTION(timerCallback)

void closeButtonCallback() {
    requestClose();
}
END_OF_FUNCTION(closeButtonCallback)
} // namespace

StartedGame startGame(int argc, char** argv) {
    StartedGame game;
    // Progress lines should reach a log or a pipe as they happen, not when
    // the buffer fills or the program exits.
    flushEveryLine(stdout);
    set_uformat(U_ASCII);
    // Without a reachable system driver (no display, no console) the timer
    // cannot be installed: installing it anyway would crash the process.
    int initResult = allegro_init();

    gSettings = new GmSettings;
    std::memset(gSettings, 0, sizeof *gSettings);
    if (initResult == 0) {
        get_executable_name(gSettings->exeDir, sizeof gSettings->exeDir);
        replace_filename(gSettings->exeDir, gSettings->exeDir, "", sizeof gSettings->exeDir);
    } else if (argc > 0 && argv[0]) {
        std::snprintf(gSettings->exeDir, sizeof gSettings->exeDir, "%s", argv[0]);
        char* slash = nullptr;
        for (char* c = gSettings->exeDir; *c; ++c)
            if (isPathSeparator(*c)) slash = c;
        if (slash)
            slash[1] = '\0';
        else
            gSettings->exeDir[0] = '\0';
    }
    // An installed game takes relative replay names from the folder it was
    // started in, which it is about to leave; getcwd fails when that folder
    // has been removed.
    std::string startDir;
    if (char* cwd = getcwd(nullptr, 0)) {
        startDir = cwd;
        std::free(cwd);
    }
    PathEnvironment environment{gSettings->exeDir, startDir, QB_INSTALLED_DATA_DIR, userDataBase(),
                                homeFolder()};
    const GamePaths paths = findGamePaths(environment);
    if (!paths.workDir.empty() && chdir(paths.workDir.c_str()) != 0) {
        // Relative data paths then resolve against the starting directory.
    }
    if (!paths.problem.empty())
        std::printf("scores and replays are not kept: %s\n", paths.problem.c_str());

    gSettings->setDefaults();
    gSettings->loadHiScores(paths.hiScoreFile.c_str());
    gSettings->freeCamera = 0;
    gSettings->level = 0;
    gSettings->replayFile[0] = '\0';
    gSettings->replayMode = 0;
    gSettings->type = 0;

    std::printf("%d args \n", argc);
    applyCommandLine(*gSettings, argc, argv);
    applyGamePaths(paths, startDir, *gSettings);

    int timerResult = initResult != 0 ? (initResult < 0 ? initResult : -1) : install_timer();
    if (timerResult < 0) {
        std::fflush(stdout);
        allegro_message("failed to install timer (%d)", timerResult);
        game.stoppedEarly = true;
        game.status = timerResult;
        return game;
    }
    LOCK_FUNCTION(timerCallback);
    install_int(timerCallback, 16);

    try {
        game.root = GmMain::createN(nullptr);
        set_close_button_callback(closeButtonCallback);
    } catch (...) {
        std::printf("catch\n");
    }
    // A game that never started (a subsystem or the first stage could not be
    // created) must not look like a normal run to a launcher or a script.
    game.status = game.root ? kExitOk : kExitStartFailed;
    return game;
}

int finishGame(const StartedGame& game) {
    if (game.stoppedEarly) return game.status;
    try {
        delete game.root;
    } catch (...) {
        std::printf("catch@finalize\n");
    }
    gSettings->saveHiScores(gSettings->hiScoreFile);
    delete gSettings;
    gSettings = nullptr;
    return game.status;
}

int runGame(int argc, char** argv) {
    // Answered before Allegro starts: no display, sound device or file is needed.
    switch (findInfoRequest(argc, argv)) {
    case InfoRequest::Help:
        std::fputs(kGameUsage, stdout);
        return kExitOk;
    case InfoRequest::Version:
        std::printf("quillowbrant %s\n", QB_VERSION);
        return kExitOk;
    case InfoRequest::None:
        break;
    }
    const StartedGame game = startGame(argc, argv);
    try {
        if (game.root) game.root->update();
    } catch (...) {
        std::printf("catch\n");
    }
    return finishGame(game);
}
