// SPDX-License-Identifier: MIT
#include "model/paired_code.h"

namespace thrumlet {

// Ties one relay to a paired code: opening announces the metadata before joining, and closing
// connects to an empty code.
PairedCode::PairedCode(std::shared_ptr<Relay> relay) : relay_(std::move(relay)) {}

PairedCode::~PairedCode() {
    relay_->onStatus = nullptr;
    relay_->onPresence = nullptr;
    relay_->onThumps = nullptr;
    relay_->onReceipts = nullptr;
}

void PairedCode::open(const QString& code, const Meta& meta) {
    relay_->track(meta);
    relay_->connect(code);
    open_ = true;
}

void PairedCode::close() {
    // Cleared first, so a report during the leave already finds it false.
    open_ = false;
    relay_->connect(QString());
}

} // namespace thrumlet
