// SPDX-License-Identifier: MIT
#include "views/people_model.h"

#include "model/connection_text.h"
#include "model/quick_send.h"
#include "views/view_host.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

// Turns the view model's list of people into rows for the cards. No details of a person are stored
// here: data() reads model_ anew for each role, and the signals connected in the constructor only
// tell the views when to ask again. shownCodes_ keeps the codes of the last reset, so that
// peopleChanged() can tell a changed list from changed details. quickSendCode() and
// quickSendName() work out the big heart's recipient from the same live state. model_ has to be
// initialised before shownCodes_, as codes() already reads it.
PeopleModel::PeopleModel(ViewModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), shownCodes_(codes()) {
    connect(&model_, &ViewModel::peopleChanged, this, &PeopleModel::peopleChanged);
    connect(&model_, &ViewModel::presenceChanged, this, &PeopleModel::rowsChanged);
    connect(&model_, &ViewModel::statusChanged, this, &PeopleModel::rowsChanged);
    connect(&model_, &ViewModel::pushableChanged, this, &PeopleModel::rowsChanged);
    connect(&model_, &ViewModel::shortcutsChanged, this, &PeopleModel::rowsChanged);
    connect(&model_, &ViewModel::receiptsChanged, this, &PeopleModel::rowsChanged);
    connect(&model_, &ViewModel::hotkeyCodeChanged, this, [this] {
        rowsChanged();
        emit quickSendCodeChanged();
    });
    // Only the tip carries a time span, so the tick refreshes that one role; a span on show can
    // lag by about 30 seconds.
    spans_.setInterval(std::chrono::seconds(30));
    connect(&spans_, &QTimer::timeout, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {ConnectionTipRole});
    });
    spans_.start();
}

PeopleModel* PeopleModel::create(QQmlEngine* engine, QJSEngine*) {
    ViewHost* host = ViewHost::of(engine);
    return host ? &host->people() : nullptr;
}

int PeopleModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(model_.people().size());
}

QVariant PeopleModel::data(const QModelIndex& index, int role) const {
    // Turns away an index that is out of range, from another model or with a parent, so the row
    // can be used below without a further check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Person& person = model_.people()[std::size_t(index.row())];
    const std::optional<Meta> meta = model_.partnerMeta(person.code);
    switch (role) {
    case CodeRole:
        return person.code;
    case NameRole:
        return view::cardTitle(person.name);
    case InitialsRole:
        return view::initials(person.name);
    case PresenceLineRole:
        return view::presenceLine(person.code, person.name, meta, model_.isPushable(person.code));
    case DotRole:
        return QVariant::fromValue(view::presenceDot(meta.has_value(), view::isActive(meta)));
    case ActiveRole:
        return view::isActive(meta);
    case BadgeRole:
    case BadgeTooltipRole: {
        // The badge goes by the row's position and the held shortcuts, not by who the person is.
        const std::vector<int>& held = model_.shortcuts();
        const auto badge = view::badge(index.row(), QList<int>(held.begin(), held.end()));
        if (!badge)
            return QString();
        return role == BadgeRole ? badge->text : badge->tooltip;
    }
    case TargetRole:
        return view::isTarget(codes(), model_.hotkeyCodeText(), person.code);
    case ConnectionLineRole: {
        const auto status = model_.connectionStatus(person.code);
        return status && !status->state.isConnected() ? connectionCardText(status->state)
                                                      : QString();
    }
    case ConnectionTipRole: {
        const auto status = model_.connectionStatus(person.code);
        if (!status)
            return QString();
        // A clock set back can put since in the future; the span then counts as 0 instead of going
        // negative.
        const qint64 span = std::max<qint64>(0, status->since.secsTo(QDateTime::currentDateTime()));
        return connectionStatusText(status->state, std::chrono::seconds(span));
    }
    case ReceiptLineRole:
        return view::receiptLine(model_.newestSent(person.code));
    default:
        return {};
    }
}

QHash<int, QByteArray> PeopleModel::roleNames() const {
    return {{CodeRole, "code"},
            {NameRole, "name"},
            {InitialsRole, "initials"},
            {PresenceLineRole, "presenceLine"},
            {DotRole, "dot"},
            {ActiveRole, "active"},
            {BadgeRole, "badge"},
            {BadgeTooltipRole, "badgeTooltip"},
            {TargetRole, "target"},
            {ConnectionLineRole, "connectionLine"},
            {ConnectionTipRole, "connectionTip"},
            {ReceiptLineRole, "receiptLine"}};
}

QString PeopleModel::quickSendCode() const {
    // The qualifier reaches the free function; the bare name would find this member, which takes
    // no arguments.
    return thrumlet::quickSendCode(model_.hotkeyCodeText(), codes());
}

QString PeopleModel::quickSendName() const {
    const QString code = quickSendCode();
    return code.isEmpty() ? QString() : model_.displayName(code);
}

void PeopleModel::peopleChanged() {
    // Same people in the same order (a learned name): update in place, keeping the cards.
    if (codes() == shownCodes_) {
        rowsChanged();
    } else {
        beginResetModel();
        shownCodes_ = codes();
        endResetModel();
    }
    // Sent in both cases: a learned name leaves the codes alone but can change quickSendName,
    // which notifies through this signal.
    emit quickSendCodeChanged();
}

void PeopleModel::rowsChanged() {
    // With no rows the last index would be index(-1), which is invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

QStringList PeopleModel::codes() const {
    return model_.peopleCodes();
}

} // namespace thrumlet
