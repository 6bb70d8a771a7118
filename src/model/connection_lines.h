// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"

#include <QDateTime>
#include <QStringList>

namespace thrumlet {

// Every paired code's connection, one line per person in the people's order ("Anna: Connected
// for 2 h"), with spans measured up to `now`; the summary alone without anyone.
QStringList connectionLines(const ViewModel& model, const QDateTime& now);

} // namespace thrumlet
