// SPDX-License-Identifier: MIT
#include "relay/device_key.h"

#include <QCryptographicHash>

namespace thrumlet {

// Hashes the id exactly as given, without trimming or case folding, so ids spelled differently get
// different keys.
QString publicDeviceKey(const QString& privateId) {
    return QString::fromLatin1(
        QCryptographicHash::hash(privateId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace thrumlet
