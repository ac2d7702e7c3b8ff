# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder writes
# quillowbrant_VERSION_ARCH.deb there from what `cmake --install` puts
# under /usr. Its Depends come from dpkg-shlibdeps, which reads the libraries
# the installed programs link (Allegro's runtime among them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillowbrant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the quillowbrant developers")
set(CPACK_PACKAGE_CONTACT "quillowbrant developers <quillowbrant@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "action game: fall, dodge and shoot exploding arrows")
# The summary above is the description's first line; CPack indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quillowbrant is a small single-player 2D action game in pixel art. Your
character falls through an endless field, rises again and again, and fires
exploding arrows at enemies that home in and shoot back, in ever faster
waves. Every game is recorded and can be watched again exactly.

The package holds the game, its data, and two tools: qbreplay replays,
checks and times recorded games headless, modrender renders the game's
XM and MOD songs to WAV files.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QB_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed under /usr with DESTDIR, so the install step sees the real prefix
# (the desktop entry names /usr/games/quillowbrant).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
