# SPDX-License-Identifier: MIT
# The Debian packages: `cpack -G DEB` in the build folder writes one package
# per install component from what `cmake --install` puts under /usr (and,
# for the hall, /etc):
#   quillowbrant_VERSION_ARCH.deb        the game and its tools (component game)
#   quillowbrant-data_VERSION_all.deb    the game's data, read by the game and the hall
#   quillowbrant-hall_VERSION_ARCH.deb   the hall server, its site, service and manual
#                                        (unless QB_BUILD_HALL is off)
# The game and the hall depend on the data of their own version; their
# other Depends come from dpkg-shlibdeps, which reads the libraries their
# programs link (Allegro's runtime among them).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data)
if(QB_BUILD_HALL)
    list(APPEND CPACK_COMPONENTS_ALL hall)
endif()
set(CPACK_PACKAGE_NAME quillowbrant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the quillowbrant developers")
set(CPACK_PACKAGE_CONTACT "quillowbrant developers <quillowbrant@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QB_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(QB_DATA_DEPENDENCY "quillowbrant-data (= ${PROJECT_VERSION})")
# In each description the first line is the summary; CPack indents the rest.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quillowbrant)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS ${QB_DATA_DEPENDENCY})
set(CPACK_DEBIAN_GAME_DESCRIPTION
    "action game: fall, dodge and shoot exploding arrows
quillowbrant is a small single-player 2D action game in pixel art. Your
character falls through an endless field, rises again and again, and fires
exploding arrows at enemies that home in and shoot back, in ever faster
waves. Every game is recorded and can be watched again exactly.

The package holds the game and two tools: qbreplay replays, checks and
times recorded games headless, modrender renders the game's XM and MOD
songs to WAV files. Its data is in quillowbrant-data.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME quillowbrant-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_DESCRIPTION
    "data of the action game quillowbrant
The sprite sheet, the stage data, the sound effects and the songs of
quillowbrant, built from the project's own readable sources. Both the game
(quillowbrant) and its hall of fame server (quillowbrant-hall) read them.")

set(CPACK_DEBIAN_HALL_PACKAGE_NAME quillowbrant-hall)
set(CPACK_DEBIAN_HALL_PACKAGE_SECTION games)
set(CPACK_DEBIAN_HALL_PACKAGE_DEPENDS ${QB_DATA_DEPENDENCY})
# The admin token is made by postinst; /etc/default/quillowbrant-hall is
# the operator's to edit (a conffile).
set(CPACK_DEBIAN_HALL_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/hall/conffiles ${CMAKE_CURRENT_SOURCE_DIR}/hall/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/hall/postrm)
set(CPACK_DEBIAN_HALL_DESCRIPTION
    "hall of fame server of the action game quillowbrant
qbhall ranks the games of quillowbrant that players upload: it replays each
log with the game's own code in a child process and ranks the games that
reach the score they claim. It serves a page and an HTTP API, keeps its
state in SQLite or PostgreSQL, and takes care of fair use (a frame budget
per address, the queue taken by address in turn), moderation and backups.

The package runs it as the service quillowbrant-hall (systemctl enable
--now quillowbrant-hall) with options in /etc/default/quillowbrant-hall,
without the desktop game.")

# Installed under /usr with DESTDIR, so the install step sees the real prefix
# (the desktop entry names /usr/games/quillowbrant, the unit /usr/games/qbhall).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
