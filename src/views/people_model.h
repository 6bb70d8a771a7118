// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "views/view_logic.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace thrumlet {

// The paired people as the cards show them, one row each, with what every card needs
// already decided (`PeopleModel` in the views). Follows the view model: a change of who is
// paired resets the rows; presence, connection, push and target changes update them in place,
// so an open card menu stays open.
class PeopleModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Where the big heart sends: the hot-key target, else the first person, else empty.
    Q_PROPERTY(QString quickSendCode READ quickSendCode NOTIFY quickSendCodeChanged)
    // How the heart names that person; empty without anyone.
    Q_PROPERTY(QString quickSendName READ quickSendName NOTIFY quickSendCodeChanged)

public:
    enum Role {
        CodeRole = Qt::UserRole + 1,
        // The learned name, or that nobody has joined yet.
        NameRole,
        InitialsRole,
        PresenceLineRole,
        DotRole,
        ActiveRole,
        // The hot-key badge and its tooltip; empty beyond the ninth person and for a key the
        // desktop does not hold.
        BadgeRole,
        BadgeTooltipRole,
        // Outlined as the quick-send target, once there is a choice.
        TargetRole,
        // While the code is not connected, why, in a few words; empty otherwise.
        ConnectionLineRole,
        // The code's connection in full, with how long it has stood.
        ConnectionTipRole,
        // What became of my newest heartbeat to them; empty before the mailbox told.
        ReceiptLineRole,
    };
    Q_ENUM(Role)

    explicit PeopleModel(ViewModel& model, QObject* parent = nullptr);

    // The instance of the engine's view host.
    static PeopleModel* create(QQmlEngine* engine, QJSEngine*);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString quickSendCode() const;
    QString quickSendName() const;

signals:
    void quickSendCodeChanged();

private:
    void peopleChanged();
    void rowsChanged();
    QStringList codes() const;

    ViewModel& model_;
    QStringList shownCodes_;
    // "For how long" grows without the model saying anything.
    QTimer spans_;
};

} // namespace thrumlet
