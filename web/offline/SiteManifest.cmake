# SPDX-License-Identifier: MIT
# Writes the site's web app manifest at build time (cmake -P), run by
# web/CMakeLists.txt with
#   TEMPLATE  manifest.webmanifest.in
#   PALETTE   the native build's palette file (iconmake --palette: eight
#             "#rrggbb" lines, the first the colour the game clears with)
#   SIZES     the icon sizes the site holds as icons/SIZE.png, ";"-separated
#   OUT       the manifest
# The page's background while it starts and the browser's frame take the
# game's clear colour, so that an installed game opens on its own colour.
file(STRINGS "${PALETTE}" colours REGEX "^#[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
list(LENGTH colours count)
if(NOT count EQUAL 8)
    message(FATAL_ERROR "${PALETTE} holds ${count} colours, not the palette's 8")
endif()
list(GET colours 0 QB_BACKGROUND)
set(QB_THEME ${QB_BACKGROUND})
set(entries)
foreach(size ${SIZES})
    list(APPEND entries
        "    {\"src\": \"icons/${size}.png\", \"sizes\": \"${size}x${size}\", \"type\": \"image/png\", \"purpose\": \"any\"}")
endforeach()
list(JOIN entries ",\n" QB_ICON_ENTRIES)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
