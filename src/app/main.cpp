// SPDX-License-Identifier: MIT
// Program entry: Allegro supplies the platform's own entry around main.
#include "app/Startup.h"

#include <allegro.h>

int main(int argc, char** argv) {
    return runGame(argc, argv);
}
END_OF_MAIN()
