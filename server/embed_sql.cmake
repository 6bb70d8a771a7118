# SPDX-License-Identifier: MIT
# Turns the migration file into a C++ raw string constant.
file(READ ${INPUT} sql)
file(WRITE ${OUTPUT} "#pragma once\nnamespace thrumlet::server {\ninline constexpr const char* mailboxMigration = R\"thrumletsql(${sql})thrumletsql\";\n}\n")
