#include "app/Startup.h"

#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/GmMain.h"
#include "core/GmSettings.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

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

int runGame(int argc, char** argv) {
    // Progress lines should reach a log or a pipe as they happen, not when
    // the buffer fills or the program exits.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
        char* slash = std::strrchr(gSettings->exeDir, '/');
        if (slash)
            slash[1] = '\0';
        else
            gSettings->exeDir[0] = '\0';
    }
    if (gSettings->exeDir[0] && chdir(gSettings->exeDir) != 0) {
        // Relative data paths then resolve against the starting directory.
    }

    gSettings->setDefaults();
    gSettings->loadHiScores(kHiScoreFileName);
    gSettings->freeCamera = 0;
    gSettings->level = 0;
    gSettings->replayFile[0] = '\0';
    gSettings->replayMode = 0;
    gSettings->type = 0;

    std::printf("%d args \n", argc);
    applyCommandLine(*gSettings, argc, argv);

    int timerResult = initResult != 0 ? (initResult < 0 ? initResult : -1) : install_timer();
    if (timerResult < 0) {
        std::fflush(stdout);
        allegro_message("failed to install timer (%d)", timerResult);
        return timerResult;
    }
    LOCK_FUNCTION(timerCallback);
    install_int(timerCallback, 16);

    GmMain* root = nullptr;
    try {
        root = GmMain::createN(nullptr);
        set_close_button_callback(closeButtonCallback);
        if (root) root->update();
    } catch (...) {
        std::printf("catch\n");
    }
    const bool started = root != nullptr;
    try {
        delete root;
    } catch (...) {
        std::printf("catch@finalize\n");
    }

    gSettings->saveHiScores(kHiScoreFileName);
    delete gSettings;
    gSettings = nullptr;
    // A game that never started (a subsystem or the first stage could not be
    // created) must not look like a normal run to a launcher or a script.
    return started ? kExitOk : kExitStartFailed;
}
