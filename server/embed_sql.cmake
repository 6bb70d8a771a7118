# SPDX-License-Identifier: MIT
# Turns the migration files of DIRECTORY, in name order, into C++ raw string constants; a
# file's version is the part of its name before the first underscore.
file(GLOB files ${DIRECTORY}/*.sql)
list(SORT files)
set(entries "")
foreach(file IN LISTS files)
    file(READ ${file} sql)
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "_.*" "" version ${name})
    string(APPEND entries "    {\"${version}\", R\"thrumletsql(${sql})thrumletsql\"},\n")
endforeach()
file(WRITE ${OUTPUT} "#pragma once\nnamespace thrumlet::server {\nstruct Migration {\n    const char* version;\n    const char* sql;\n};\ninline constexpr Migration mailboxMigrations[] = {\n${entries}};\n}\n")
