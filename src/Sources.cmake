# SPDX-License-Identifier: MIT
# The game's sources, one list for every build of them: the native build
# (src/CMakeLists.txt) and the browser build (web/CMakeLists.txt).
#   QB_MODPLAYER_SOURCES: the module player, plain C++ without Allegro.
#   QB_GAME_SOURCES: everything else but the entry point (app/main.cpp),
#   which each build brings its own of. app/Startup.cpp includes the
#   generated QbVersion.h: a library of these sources links qbversion (the
#   browser build, with a version header of its own, names its folder). Of
#   the platform seam (platform/) it holds the Windows files when building
#   for Windows (scripts/windows.sh, win/CMakeLists.txt), else the POSIX ones.
set(QB_SRC_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB QB_MODPLAYER_SOURCES CONFIGURE_DEPENDS ${QB_SRC_DIR}/sound/modplayer/*.cpp)
file(GLOB QB_GAME_SOURCES CONFIGURE_DEPENDS
    ${QB_SRC_DIR}/core/*.cpp
    ${QB_SRC_DIR}/gfx/*.cpp
    ${QB_SRC_DIR}/input/*.cpp
    ${QB_SRC_DIR}/stage/*.cpp
    ${QB_SRC_DIR}/actors/*.cpp
    ${QB_SRC_DIR}/sound/*.cpp
    ${QB_SRC_DIR}/app/*.cpp)
list(REMOVE_ITEM QB_GAME_SOURCES ${QB_SRC_DIR}/app/main.cpp)
if(WIN32)
    file(GLOB QB_PLATFORM_SOURCES CONFIGURE_DEPENDS ${QB_SRC_DIR}/platform/*Windows.cpp)
else()
    file(GLOB QB_PLATFORM_SOURCES CONFIGURE_DEPENDS ${QB_SRC_DIR}/platform/*Posix.cpp)
endif()
list(APPEND QB_GAME_SOURCES ${QB_PLATFORM_SOURCES})
# The glow filter's output loop and the collision pass's row test are written
# to be vectorised; GCC's -O2 leaves them scalar (for the filter that costs
# about half its time).
set(QB_O3_SOURCES ${QB_SRC_DIR}/gfx/GlowFilter.cpp ${QB_SRC_DIR}/core/CollisionPass.cpp)
