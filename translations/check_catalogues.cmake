# SPDX-License-Identifier: MIT
# Runs lupdate over the sources into copies of the catalogues and fails when that changes them.
# cmake -DLUPDATE=... "-DOPTIONS=-a|-b" -DSOURCES_LIST=... -DINCLUDE_DIR=... -DWORK_DIR=...
#       "-DCATALOGUES=a.ts|b.ts" -P check_catalogues.cmake
string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
string(REPLACE "|" ";" CATALOGUES "${CATALOGUES}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(copies)
foreach(catalogue IN LISTS CATALOGUES)
    get_filename_component(name "${catalogue}" NAME)
    file(COPY_FILE "${catalogue}" "${WORK_DIR}/${name}")
    list(APPEND copies "${WORK_DIR}/${name}")
endforeach()
execute_process(COMMAND "${LUPDATE}" ${OPTIONS} -I "${INCLUDE_DIR}" "@${SOURCES_LIST}"
                        -ts ${copies}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed:\n${output}")
endif()
foreach(catalogue IN LISTS CATALOGUES)
    get_filename_component(name "${catalogue}" NAME)
    file(READ "${catalogue}" kept)
    file(READ "${WORK_DIR}/${name}" fresh)
    if(NOT kept STREQUAL fresh)
        message(SEND_ERROR "${name} does not hold the texts of the sources as they are now: run "
                           "`cmake --build --preset ci --target update_translations`, translate "
                           "what it marks unfinished and commit the catalogues")
    endif()
endforeach()
