# Sound effects and music: synthesised from the readable sources in
# assets/sfx/ and assets/music/ by sfxsynth and xmcompose.
file(GLOB QB_SFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sfx/*.sfx)
foreach(source ${QB_SFX_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    set(output ${QB_DATA_DIR}/${stem}.wav)
    add_custom_command(OUTPUT ${output}
        COMMAND sfxsynth ${source} ${output}
        DEPENDS sfxsynth ${source}
        COMMENT "Synthesising ${stem}.wav" VERBATIM)
    list(APPEND QB_DATA_FILES ${output})
endforeach()

file(GLOB QB_SCORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/music/*.score)
foreach(source ${QB_SCORE_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    set(output ${QB_DATA_DIR}/${stem}.xm)
    add_custom_command(OUTPUT ${output}
        COMMAND xmcompose ${source} ${output}
        DEPENDS xmcompose ${source}
        COMMENT "Composing ${stem}.xm" VERBATIM)
    list(APPEND QB_DATA_FILES ${output})
endforeach()
