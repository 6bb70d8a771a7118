// SPDX-License-Identifier: MIT
#pragma once

#include "relay/presence.h"
#include "relay/receipts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The decisions the menu window and its cards make from the model's published
// state. Kept free of Qt Quick so that every rule is tested directly; the enumerations are
// the views' too (`View.Green`).
namespace thrumlet::view {
Q_NAMESPACE
QML_NAMED_ELEMENT(View)

enum class Dot { Green, Orange, Gray };
Q_ENUM_NS(Dot)

struct Pill {
    Dot dot;
    QString label;

    friend bool operator==(const Pill&, const Pill&) = default;
};

// The header pill: "Live" when every code is connected, else the model's summary.
Pill connectionPill(const QString& summary, bool allConnected, qsizetype peopleCount);

// Only worth marking once there is a choice to make.
bool isTarget(const QStringList& codes, const QString& hotkeyCode, const QString& code);

// Position of the first person with this code.
std::optional<qsizetype> slot(const QStringList& codes, const QString& code);

struct Badge {
    QString text;
    QString tooltip;

    friend bool operator==(const Badge&, const Badge&) = default;
};

// The hot-key badge for the first nine people whose key the desktop holds (`shortcuts`: 0 for
// Ctrl+Alt+T, n for Ctrl+Alt+n); nothing beyond them.
std::optional<Badge> badge(std::optional<qsizetype> slot, const QList<int>& shortcuts);

// Active means present with the state "active" exactly.
bool isActive(const std::optional<Meta>& meta);

Dot presenceDot(bool online, bool active);

QString presenceLine(const QString& code, const std::optional<QString>& name,
                     const std::optional<Meta>& meta, bool pushable);

// What became of my newest heartbeat to the card's person: felt (at a local time of day),
// handed to their computer, or still waiting; nothing before the mailbox has told.
QString receiptLine(const std::optional<Receipt>& newestSent);

// The card's first line: the learned name, else that nobody has joined yet.
QString cardTitle(const std::optional<QString>& name);

// Counts what the user perceives as characters, before any clean-up.
bool joinEnabled(const QString& entry);

enum class AddSection { OpenForFirst, Collapsed, OpenAdding };
Q_ENUM_NS(AddSection)

AddSection addSection(qsizetype peopleCount, bool adding);

QString initials(const std::optional<QString>& name);

QString heartCaption(const QString& target, const QString& displayName);
// `fourFingerTap`: touch monitoring runs, so the tap is recognised. `quickKey`: the desktop holds
// Ctrl+Alt+T. Without it the hint names the command a desktop shortcut can run instead, and the
// tooltip says how.
QString heartHint(bool fourFingerTap, bool quickKey);
QString heartHintTooltip(bool quickKey);

enum class StatusIcon { Hand, Twinkle, ServerProblem };
Q_ENUM_NS(StatusIcon)

struct StatusLine {
    StatusIcon icon;
    QString text;

    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// Nothing when there is nothing to say. Waiting heartbeats win, and say what lets them play: a
// finger on the touchpad where touch frames tell, otherwise being back at the computer. Then a
// problem with the server new codes meet on, which explains why nothing else happens; then
// the last message.
std::optional<StatusLine> statusLine(const QString& last, qsizetype pendingCount,
                                     bool touchMonitoring, const QString& serverProblem = {});

// Where the window of an opened invitation stands: what it says and which buttons it has.
enum class InvitationStage { Confirming, Checking, ServerProblem, Refused, AlreadyPaired, Joined };
Q_ENUM_NS(InvitationStage)

} // namespace thrumlet::view
