# SPDX-License-Identifier: MIT
option(THRUMLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(THRUMLET_SANITIZE_THREAD "Build with ThreadSanitizer (not together with THRUMLET_SANITIZE)" OFF)
option(THRUMLET_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(THRUMLET_SANITIZE AND THRUMLET_SANITIZE_THREAD)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()

if(THRUMLET_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(THRUMLET_FUZZ)
    if(THRUMLET_SANITIZE OR THRUMLET_SANITIZE_THREAD)
        message(FATAL_ERROR "THRUMLET_FUZZ brings its own sanitizers")
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "THRUMLET_FUZZ needs clang (libFuzzer)")
    endif()
    # Every library gets coverage feedback; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(THRUMLET_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
