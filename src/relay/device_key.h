// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// What other devices see of a device: its presence key. The private id acts for the device in
// mailbox calls and never goes into presence; this key, the lower-case hex SHA-256 of the id's
// UTF-8 bytes (64 characters), cannot be turned back into it. thrumlet-server and the
// supabase SQL store the same key.
QString publicDeviceKey(const QString& privateId);

} // namespace thrumlet
