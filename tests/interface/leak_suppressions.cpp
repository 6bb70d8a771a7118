// SPDX-License-Identifier: MIT
// fontconfig keeps its caches for the life of the process; those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
