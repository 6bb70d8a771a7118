# SPDX-License-Identifier: MIT
# Strict warnings for every target of ours; THRUMLET_WERROR turns them into errors (CI).
option(THRUMLET_WERROR "Treat warnings as errors" OFF)

function(thrumlet_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wnon-virtual-dtor -Wold-style-cast
                                             -Woverloaded-virtual -Wimplicit-fallthrough)
    if(THRUMLET_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Qt's strict string defines: no implicit conversions between QString and char*.
function(thrumlet_qt_strict target)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                 QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY)
endfunction()
