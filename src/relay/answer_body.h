// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace thrumlet {

// A remote call's answer body as JSON: any value, bare scalars included; null when the body
// is empty or not JSON.
QJsonValue parseAnswerBody(const QByteArray& body);

} // namespace thrumlet
