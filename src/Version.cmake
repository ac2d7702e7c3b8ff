# SPDX-License-Identifier: MIT
# The one version of the programs, the package, the metainfo and the manual
# pages: every program's --version prints QB_VERSION from the header that
# qb_version_header writes. Included by the top-level CMakeLists.txt (before
# its project(), which takes the version from here) and by the browser
# build's (web/CMakeLists.txt).
set(QB_VERSION 1.0.0)

# Writes QbVersion.h into folder.
function(qb_version_header folder)
    file(CONFIGURE OUTPUT ${folder}/QbVersion.h @ONLY CONTENT
"// SPDX-License-Identifier: MIT
// Made by CMake from the project's version; do not edit.
#pragma once
#define QB_VERSION \"@QB_VERSION@\"
")
endfunction()
