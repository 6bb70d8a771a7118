// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QObject;

namespace thrumlet {

// Fills the model's published state with the sample people and their presence, then draws
// the menu window at two pixels per point into a PNG file at path. Nothing is saved in the
// model's preferences. Every failure is silent and leaves no new file; true when written.
bool renderSnapshot(QObject* model, const QString& path, bool dark);

} // namespace thrumlet
