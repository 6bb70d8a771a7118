// SPDX-License-Identifier: MIT
#include "model/quick_send.h"

namespace thrumlet {

// The chosen code wins without being looked up in the list, so it may be one that codes lacks.
QString quickSendCode(const QString& hotkeyCode, const QStringList& codes) {
    if (!hotkeyCode.isEmpty())
        return hotkeyCode;
    return codes.isEmpty() ? QString() : codes.first();
}

} // namespace thrumlet
