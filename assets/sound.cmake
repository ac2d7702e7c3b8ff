# SPDX-License-Identifier: MIT
# Sound effects and music: synthesised from the readable sources in
# assets/sfx/ and assets/music/ by sfxsynth and xmcompose.

# Runs TOOL on every SOURCE_GLOB file, writing data/<stem><EXTENSION>.
function(qb_generate_sounds tool source_glob extension verb)
    file(GLOB sources CONFIGURE_DEPENDS ${source_glob})
    foreach(source ${sources})
        get_filename_component(stem ${source} NAME_WE)
        set(output ${QB_DATA_DIR}/${stem}${extension})
        add_custom_command(OUTPUT ${output}
            COMMAND ${tool} ${source} ${output}
            DEPENDS ${tool} ${source}
            COMMENT "${verb} ${stem}${extension}" VERBATIM)
        list(APPEND QB_DATA_FILES ${output})
    endforeach()
    set(QB_DATA_FILES ${QB_DATA_FILES} PARENT_SCOPE)
endfunction()

qb_generate_sounds(sfxsynth ${CMAKE_CURRENT_LIST_DIR}/sfx/*.sfx .wav "Synthesising")
qb_generate_sounds(xmcompose ${CMAKE_CURRENT_LIST_DIR}/music/*.score .xm "Composing")
