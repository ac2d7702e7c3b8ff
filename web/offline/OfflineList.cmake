# SPDX-License-Identifier: MIT
# Writes the site's service worker at build time (cmake -P) from
#   TEMPLATE  sw.js.in
#   SITE      the built site folder
#   NAMES     a file naming, one a line, every file of the site the worker
#             keeps (relative to SITE; the first is index.html)
#   OUT       the worker (SITE/sw.js)
# Each name goes into the worker with the SHA-256 of its bytes, and the
# build's own hash is that of the whole list: any changed file gives a new
# worker, which the browser then installs as a new version (a worker that
# is byte for byte the same is no update). The file is rewritten only when
# it changed. Also run by tests/web/offline.mjs on a copy of the site, as a
# rebuild would.
file(STRINGS "${NAMES}" names)
set(entries)
foreach(name ${names})
    if(NOT EXISTS "${SITE}/${name}")
        message(FATAL_ERROR "the offline list names ${name}, which the site in ${SITE} lacks")
    endif()
    file(SHA256 "${SITE}/${name}" hash)
    list(APPEND entries "  ['${name}', '${hash}'],")
endforeach()
list(JOIN entries "\n" QB_OFFLINE_FILES)
string(SHA256 build "${QB_OFFLINE_FILES}")
string(SUBSTRING "${build}" 0 16 QB_BUILD_HASH)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
