// SPDX-License-Identifier: MIT
#pragma once
// The files under server/web/, built into the server (the build generates their bytes).
#include <cstddef>

namespace thrumlet::server {

struct EmbeddedWebFile {
    const char* path; // "/app/index.html"
    const unsigned char* bytes;
    std::size_t size;
};

extern const EmbeddedWebFile embeddedWebFiles[];
extern const std::size_t embeddedWebFileCount;

} // namespace thrumlet::server
