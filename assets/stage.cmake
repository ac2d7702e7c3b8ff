# SPDX-License-Identifier: MIT
# data/stage.txt: the stage data file, copied as it is. The game requires it
# and checks it at start-up, but its flow computes the enemy schedule itself
# and never reads the triples. Ours hold one stage, the waves of that
# schedule, one triple a wave: the play frame of the wave's first enemy, the
# gap in frames to the next enemy at that moment, and the refill added to
# the gap when it falls below 10 frames and the next wave begins.
add_custom_command(
    OUTPUT ${QB_DATA_DIR}/stage.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/stage/stage.txt
            ${QB_DATA_DIR}/stage.txt
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stage/stage.txt
    COMMENT "Copying the stage data"
    VERBATIM)
list(APPEND QB_DATA_FILES ${QB_DATA_DIR}/stage.txt)
