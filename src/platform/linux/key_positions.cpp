// SPDX-License-Identifier: MIT
#include "platform/linux/key_positions.h"

#include <array>
#include <utility>

namespace thrumlet {

// Searches a fixed table from front to back. Codes follow key positions, not characters, so
// neighbours can look swapped (22 is '6', 23 is '5') and gaps such as 10 or 24 give nothing.
// Letters come back in lower case.
std::optional<char> ansiKeyCharacter(int macKeyCode) {
    static constexpr std::array<std::pair<int, char>, 36> keys{{
        {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},
        {8, 'c'},  {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'},
        {17, 't'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {25, '9'},
        {26, '7'}, {28, '8'}, {29, '0'}, {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'},
        {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'},
    }};
    for (const auto& [code, character] : keys)
        if (code == macKeyCode)
            return character;
    return std::nullopt;
}

} // namespace thrumlet
