# SPDX-License-Identifier: MIT
# The compiler settings every build of the game's sources shares: the native
# build (the top-level CMakeLists.txt), the browser build (web/) and the
# Windows build (win/). C++20 without extensions (the fixed-point code relies
# on its defined signed shifts), -Wall -Wextra, and QB_WERROR to make the
# warnings errors, as CI builds. default_type is the build type when none
# is given.
macro(qb_compile_settings default_type)
    set(CMAKE_CXX_STANDARD 20)
    set(CMAKE_CXX_STANDARD_REQUIRED ON)
    set(CMAKE_CXX_EXTENSIONS OFF)
    if(NOT CMAKE_BUILD_TYPE)
        set(CMAKE_BUILD_TYPE ${default_type})
    endif()
    option(QB_WERROR "Treat compiler warnings as errors" OFF)
    add_compile_options(-Wall -Wextra)
    if(QB_WERROR)
        add_compile_options(-Werror)
    endif()
endmacro()
