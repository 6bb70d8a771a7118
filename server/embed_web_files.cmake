# SPDX-License-Identifier: MIT
# Turns every file under DIRECTORY into bytes in a C++ source: the pages the server ships. A
# file's URL path is its path below DIRECTORY, with a leading slash.
file(GLOB_RECURSE files RELATIVE ${DIRECTORY} ${DIRECTORY}/*)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
    file(READ ${DIRECTORY}/${file} bytes HEX)
    string(LENGTH "${bytes}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
    string(APPEND arrays "const unsigned char file${index}[] = {${bytes}0x00};\n")
    string(APPEND entries "    {\"/${file}\", file${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "#include \"core/embedded_web_files.h\"\nnamespace thrumlet::server {\nnamespace {\n${arrays}}\nconst EmbeddedWebFile embeddedWebFiles[] = {\n${entries}};\nconst std::size_t embeddedWebFileCount = ${index};\n}\n")
# Rewritten only on a change, so that an unchanged page does not rebuild the server.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
