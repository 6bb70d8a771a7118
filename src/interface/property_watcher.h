// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace thrumlet {

// Calls back whenever one of the named properties of an object notifies, whatever its
// class, so the shell can follow the model by its published names alone.
class PropertyWatcher : public QObject {
    Q_OBJECT

public:
    PropertyWatcher(QObject* source, const QStringList& names, std::function<void()> onChange,
                    QObject* parent = nullptr);

private slots:
    void notified();

private:
    std::function<void()> onChange_;
};

} // namespace thrumlet
