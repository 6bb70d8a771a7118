// SPDX-License-Identifier: MIT
#include "model/connection_lines.h"

#include "model/connection_text.h"

#include <QCoreApplication>
#include <algorithm>

namespace thrumlet {

QStringList connectionLines(const ViewModel& model, const QDateTime& now) {
    // Without people the loop would give an empty list, so the summary stands in as the one line.
    if (model.people().empty())
        return {model.connectionSummary()};
    QStringList lines;
    for (const Person& person : model.people()) {
        const auto status = model.connectionStatus(person.code);
        // A relay reports at once; until then it is on its way.
        const ConnectionState state =
            status ? status->state : ConnectionState{ConnectionState::Kind::connecting};
        // A clock set back since the status began would give a negative span; it counts as zero,
        // which the text leaves out. A code with no status yet also gets zero.
        const qint64 span = status ? std::max<qint64>(0, status->since.secsTo(now)) : 0;
        lines.append(QCoreApplication::translate("ConnectionText", "%1: %2")
                         .arg(model.displayName(person.code),
                              connectionStatusText(state, std::chrono::seconds(span))));
    }
    return lines;
}

} // namespace thrumlet
