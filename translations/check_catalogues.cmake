# SPDX-License-Identifier: MIT
# cmake -DMODE=current|complete -DLUPDATE=... "-DOPTIONS=-a|-b" -DSOURCES_LIST=... -DINCLUDE_DIR=...
#       -DWORK_DIR=... "-DCATALOGUES=a.ts|b.ts" -P check_catalogues.cmake
#   current:  lupdate over the sources into copies of the catalogues changes nothing
#   complete: no text of a catalogue is left untranslated
string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
string(REPLACE "|" ";" CATALOGUES "${CATALOGUES}")
set(update_hint "cmake --build --preset ci --target update_translations")
if(MODE STREQUAL "current")
    file(REMOVE_RECURSE "${WORK_DIR}")
    file(MAKE_DIRECTORY "${WORK_DIR}")
    set(copies)
    foreach(catalogue IN LISTS CATALOGUES)
        get_filename_component(name "${catalogue}" NAME)
        file(COPY_FILE "${catalogue}" "${WORK_DIR}/${name}")
        list(APPEND copies "${WORK_DIR}/${name}")
    endforeach()
    execute_process(COMMAND "${LUPDATE}" ${OPTIONS} -I "${INCLUDE_DIR}"
                            "@${SOURCES_LIST}" -ts ${copies}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lupdate failed:\n${output}")
    endif()
    foreach(catalogue IN LISTS CATALOGUES)
        get_filename_component(name "${catalogue}" NAME)
        file(READ "${catalogue}" kept)
        file(READ "${WORK_DIR}/${name}" fresh)
        if(NOT kept STREQUAL fresh)
            message(SEND_ERROR "${name} does not hold the texts of the sources as they are now: "
                               "run `${update_hint}`, translate what it marks unfinished and "
                               "commit the catalogues")
        endif()
    endforeach()
elseif(MODE STREQUAL "complete")
    foreach(catalogue IN LISTS CATALOGUES)
        get_filename_component(name "${catalogue}" NAME)
        file(READ "${catalogue}" content)
        string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<[a-z]+>[^<]*</[a-z]+>[^<]*)*<translation type=\"unfinished\""
               unfinished "${content}")
        foreach(entry IN LISTS unfinished)
            string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" text "${entry}")
            message(SEND_ERROR "${name}: not translated: ${text}")
        endforeach()
    endforeach()
else()
    message(FATAL_ERROR "MODE is current or complete, not '${MODE}'")
endif()
