// SPDX-License-Identifier: MIT
#include "main/dispatch.h"

int main(int argc, char** argv) {
    // The arguments pass through unchanged; dispatch's result becomes the exit status.
    return thrumlet::dispatch(argc, argv);
}
