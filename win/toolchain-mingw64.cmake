# SPDX-License-Identifier: MIT
# Debian's mingw-w64 cross compiler for x86_64 Windows (the posix thread
# model, whose libstdc++ has std::thread and std::mutex). scripts/windows.sh
# gives this file to Allegro's build and to the game's (win/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QB_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QB_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QB_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QB_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QB_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
