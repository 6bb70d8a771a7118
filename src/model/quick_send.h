// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace thrumlet {

// Whom Ctrl+Alt+T and the big heart send to: the chosen code when there is one, else the first
// person's, else nobody (empty).
QString quickSendCode(const QString& hotkeyCode, const QStringList& codes);

} // namespace thrumlet
