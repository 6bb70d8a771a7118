// SPDX-License-Identifier: MIT
#include "main/cli.h"

#include "model/connection_text.h"
#include "relay/console.h"
#include "relay/relay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <cstdio>

namespace thrumlet {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto exitDelay = 1s;
constexpr auto sendTimeout = 20s;

QString quoted(const QString& text) {
    QString escaped = text;
    // Backslashes go first. The other way round, the backslash put before a quote would itself be
    // doubled.
    escaped.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + escaped + u'"';
}

QString summary(const Meta& meta) {
    // A missing entry prints as "?": a meta holding only the name Ann gives "Ann=?".
    return meta.value(u"name"_s, u"?"_s) + u'=' + meta.value(u"state"_s, u"?"_s);
}

} // namespace

QString renderPresence(const PresenceMap& presence) {
    if (presence.isEmpty())
        return u"[:]"_s;
    QStringList entries;
    for (auto key = presence.begin(); key != presence.end(); ++key) {
        QStringList summaries;
        for (const Meta& meta : *key)
            summaries.append(quoted(summary(meta)));
        entries.append(quoted(key.key()) + u": ["_s + summaries.join(u", "_s) + u']');
    }
    return u'[' + entries.join(u", "_s) + u']';
}

CliIdentity CliIdentity::terminal(bool sending) {
    // The two IDs differ, so a sender and a listener running on the same code do not share one.
    return {sending ? u"cli-sender"_s : u"cli-listener"_s, u"Terminal"_s};
}

int runCli(const QString& code, const std::optional<QString>& send, const RelayFactory& relays,
           const CliIdentity& identity, const BackendSettings& backend) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const auto relay = relays(identity.deviceID, backend);
    // The relay stores the callback below; capturing the shared pointer there would make the relay
    // keep itself alive.
    const std::weak_ptr<Relay> weak = relay;
    relay->onStatus = [weak, send, name = identity.name](const ConnectionState& state) {
        printLine(u"status: "_s + connectionText(state));
        const auto self = weak.lock();
        // Every status is printed, but only a connected one with a pattern to send goes further.
        if (!state.isConnected() || !send || !self)
            return;
        self->sendThump(*send, name, [send](bool stored) {
            printLine(stored ? u"sent "_s + *send : u"send failed"_s);
            // The event loop runs on for exitDelay after the result is printed, leaving time for
            // work still under way.
            QTimer::singleShot(exitDelay, [stored] { QCoreApplication::exit(stored ? 0 : 1); });
        });
    };
    relay->onThumps = [](const std::vector<Thump>& thumps) {
        for (const Thump& thump : thumps)
            printLine(u"thump: "_s + thump.pattern + u" from "_s + thump.from);
    };
    relay->onPresence = [](const PresenceMap& presence) {
        printLine(u"presence: "_s + renderPresence(presence));
    };
    // Handlers and presence are set before connect, so they are in place for the first status.
    relay->track({
        {u"name"_s, identity.name},
        {u"state"_s, u"active"_s},
        {u"at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    });
    // Codes are joined in upper case: "abc" and "ABC" reach the same channel.
    relay->connect(code.toUpper());

    // The time runs from here, so it covers connecting as well as sending. When listening, the
    // timer does nothing.
    QTimer::singleShot(sendTimeout, [send] {
        if (!send)
            return;
        printLine(u"timed out"_s);
        QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

} // namespace thrumlet
