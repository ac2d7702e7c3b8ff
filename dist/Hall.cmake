# SPDX-License-Identifier: MIT
# What the hall server installs beside qbhall (whose own rule is in
# hall/CMakeLists.txt), all in the install component "hall": its service
# unit, the unit's options file, the browser build's site when it was built,
# its manual page (with the others in CMakeLists.txt), its document and its
# licence notes (hall/copyright: the server's own libraries). The paths of a unit and its options file depend on the
# prefix, which only the install step knows (as for the desktop entry): a
# /usr install puts the options in /etc/default and the unit in
# /usr/lib/systemd/system; any other prefix keeps both under itself.

# The browser build's site (QB_WEB_SITE, CMakeLists.txt) is looked for when
# installing, so that a site built after the configure step still goes with
# the hall.
install(CODE "
    if(EXISTS \"${QB_WEB_SITE}/quillowbrant.wasm\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${QB_INSTALL_GAMEDATADIR}/web\"
             TYPE DIRECTORY FILES \"${QB_WEB_SITE}/\")
    else()
        message(STATUS \"Skipping the browser build's site: ${QB_WEB_SITE} has not been built\")
    endif()" COMPONENT hall)

install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(games \"${QB_INSTALL_GAMESDIR}\")
    if(NOT IS_ABSOLUTE \"\${games}\")
        set(games \"\${prefix}/\${games}\")
    endif()
    if(prefix STREQUAL \"/usr\")
        set(etc /etc)
    else()
        set(etc \"\${prefix}/etc\")
    endif()
    set(QB_HALL_PROGRAM \"\${games}/qbhall\")
    set(QB_HALL_DEFAULTS \"\${etc}/default/quillowbrant-hall\")
    set(QB_HALL_TOKEN \"\${etc}/quillowbrant-hall/admin-token\")
    set(unit \"\$ENV{DESTDIR}\${prefix}/lib/systemd/system/quillowbrant-hall.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/hall/quillowbrant-hall.service.in\" \"\${unit}\"
                   @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
    file(INSTALL DESTINATION \"\${etc}/default\" TYPE FILE RENAME quillowbrant-hall
         FILES \"${CMAKE_CURRENT_SOURCE_DIR}/hall/quillowbrant-hall.default\")" COMPONENT hall)

# The operator's document with its picture; its links to the developers'
# documents lead into the source tree.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/hall/copyright ${QB_CHANGELOG}
              ${PROJECT_SOURCE_DIR}/docs/hall.md ${PROJECT_SOURCE_DIR}/docs/hall.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillowbrant-hall COMPONENT hall)
