// SPDX-License-Identifier: MIT
#pragma once

#include "records/rhythm_recorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace thrumlet {

// A rhythm being tapped in the menu window (`RhythmTaking`): each tap timed on a steady clock
// the moment it is reported, and the end noticed when the rhythm is full or pauses out.
class RhythmTaking : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Started and not over yet: waiting for the first tap, or tapping.
    Q_PROPERTY(bool taking READ taking NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Where each tap falls in the longest rhythm, 0 to 1, to draw them by.
    Q_PROPERTY(QVariantList beats READ beats NOTIFY changed)
    // The rhythm code once it is over; empty before.
    Q_PROPERTY(QString code READ code NOTIFY changed)

public:
    explicit RhythmTaking(QObject* parent = nullptr);

    bool taking() const { return taking_; }
    int count() const { return recorder_.count(); }
    QVariantList beats() const;
    QString code() const { return code_; }

    // Forgets what was tapped before and waits for a first tap.
    Q_INVOKABLE void start();
    // Ignored unless taking.
    Q_INVOKABLE void tap();
    // Ends without a rhythm.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    // The rhythm is whole; `code` is what plays it.
    void finished(const QString& code);

private:
    double now() const;
    void finishIfOver();

    RhythmRecorder recorder_;
    QElapsedTimer clock_;
    QTimer ending_;
    bool taking_ = false;
    QString code_;
};

} // namespace thrumlet
