// SPDX-License-Identifier: MIT
#include "relay/answer_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace thrumlet {

QJsonValue parseAnswerBody(const QByteArray& body) {
    // QJsonDocument reads only objects and arrays; wrapping the body also admits bare scalars.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']');
    const QJsonArray wrapped = document.array();
    return wrapped.size() == 1 ? wrapped.first() : QJsonValue(QJsonValue::Null);
}

} // namespace thrumlet
