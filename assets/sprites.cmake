# SPDX-License-Identifier: MIT
# data/sprite.bmp: painted by tools/spritegen from the pixel maps in sprites/.
file(GLOB QB_SPRITE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sprites/*.txt)
add_custom_command(
    OUTPUT ${QB_DATA_DIR}/sprite.bmp
    COMMAND spritegen ${CMAKE_CURRENT_SOURCE_DIR}/sprites ${QB_DATA_DIR}/sprite.bmp
    DEPENDS spritegen ${QB_SPRITE_SOURCES}
    COMMENT "Painting the sprite sheet"
    VERBATIM)
list(APPEND QB_DATA_FILES ${QB_DATA_DIR}/sprite.bmp)
