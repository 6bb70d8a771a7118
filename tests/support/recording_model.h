// SPDX-License-Identifier: MIT
#pragma once

#include "views/sample_model.h"

#include <QStringList>

namespace thrumlet {

// The sample view model, noting each operation the views call before it takes effect.
class RecordingModel : public SampleModel {
    Q_OBJECT

public:
    // Each operation called, as "name arg arg".
    QStringList calls;

    void addPerson(const QString& code, const QString& name = {});

    void send(const QString& patternId, const QString& code) override;
    void select(const QString& code) override;
    void add(const QString& code, bool mine = false) override;
    void createCode() override;
    void remove(const QString& code) override;
    void setOpenAtLogin(bool on) override;
    bool keepRhythm(const QString& code, const QString& name) override;
    void removeRhythm(const QString& code) override;
    void tryRhythm(const QString& code) override;
    void setSendsReceipts(bool on) override;
};

} // namespace thrumlet
