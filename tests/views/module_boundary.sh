#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The views' module exports exactly what views_module.map makes global, and takes from the
# program only what views_imports.list offers, every entry of which it uses.
#   module_boundary.sh PROGRAM MODULE MODULE_MAP IMPORTS_LIST
set -euo pipefail
program=$1 module=$2 map=$3 list=$4
status=0

defined() { nm -D -g --defined-only "$1" | awk '{print $3}' | sort -u; }
# From the full symbol table: a symbol the module needs but the program does not export counts.
program_defines() { nm -g --defined-only "$1" | awk '{print $3}' | sort -u; }

# The names between "global:" and "local:" of the map.
wanted=$(sed -n '/global:/,/local:/p' "$map" | grep -v 'global:\|local:' | tr -d ' ;' | sort -u)
exported=$(defined "$module")
if [ "$exported" != "$wanted" ]; then
    echo "The module exports:"$'\n'"$exported"$'\n'"but its map makes global:"$'\n'"$wanted" >&2
    status=1
fi

# The entries of the list's extern "C++" block, quotes and semicolons taken off.
mapfile -t patterns < <(sed -n '/extern "C++"/,/};/p' "$list" | sed '1d;$d' |
    sed 's/^ *//; s/;$//; s/^"//; s/"$//' | grep -v '^$')
mapfile -t imports < <(comm -12 <(nm -D --undefined-only "$module" | awk '{print $2}' | sort -u) \
    <(program_defines "$program") | c++filt)

declare -A used
for symbol in "${imports[@]}"; do
    matched=
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # the entry is a glob
        if [[ $symbol == $pattern ]]; then
            used[$pattern]=1
            matched=1
        fi
    done
    [ -n "$matched" ] || { echo "imported but not offered by the list: $symbol" >&2; status=1; }
done
for pattern in "${patterns[@]}"; do
    [ -n "${used[$pattern]:-}" ] || { echo "offered by the list but never used: $pattern" >&2; status=1; }
done
[ "$status" = 0 ] && echo "${#imports[@]} symbols imported through ${#patterns[@]} entries; exports: $exported"
exit "$status"
