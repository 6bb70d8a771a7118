// SPDX-License-Identifier: MIT
// The stored people list: what decodes must encode to a list that decodes the same.
#include "fuzz_check.h"
#include "records/person.h"

using namespace thrumlet;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::vector<Person>> people = decodePeople(bytes);
    if (!people)
        return 0;
    const std::optional<std::vector<Person>> again = decodePeople(encodePeople(*people));
    expect(again && *again == *people, "a people list survives storing");
    return 0;
}
