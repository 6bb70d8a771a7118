// SPDX-License-Identifier: MIT
#pragma once

// Makes the one application object of a test program that shows windows, on first use.
void ensureApp();
