// SPDX-License-Identifier: MIT
#pragma once

#include "model/pairing_code.h"
#include "model/preferences.h"
#include "model/services.h"
#include "records/pattern.h"
#include "records/person.h"
#include "relay/presence.h"
#include "relay/rate_limiter.h"
#include "relay/relay.h"
#include "touch/haptics.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace thrumlet {

struct ModelTimings {
    std::chrono::milliseconds playback{100};
    std::chrono::milliseconds presence{15000};
    std::chrono::milliseconds flash{1200};
};

// Everything the model takes from the machine it runs on.
struct ModelServices {
    QString preferencesFile;
    std::unique_ptr<IdleTime> idleTime;
    std::unique_ptr<MachineName> machineName;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<HotKeys> hotKeys;
    // The four-finger double tap comes from `haptics.touch` when touch monitoring runs.
    HapticsParts haptics;
    // One relay per paired code comes from here.
    RelayFactory relays;
    // The backend's base URL when it is not the built-in one, for invitations.
    QString namedBackend;
    ModelTimings timings;
    // Local wall-clock time; empty means the system clock.
    std::function<QDateTime()> clock;
    // Empty means the system's secure source.
    RandomSource random;
};

using PresenceMaps = QMap<QString, PresenceMap>;

// The app's one observable object: identity, paired people, one relay per code, and the state
// the views draw. Main thread only. Every property write notifies, also with an unchanged value.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList people READ peopleList WRITE setPeopleList NOTIFY peopleChanged)
    Q_PROPERTY(QVariantMap presence READ presenceMap WRITE setPresenceMap NOTIFY presenceChanged)
    Q_PROPERTY(QVariantMap status READ statusMap WRITE setStatusMap NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap pushable READ pushableMap WRITE setPushableMap NOTIFY pushableChanged)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY glowChanged)
    Q_PROPERTY(QString last READ last WRITE setLast NOTIFY lastChanged)
    Q_PROPERTY(QVariantList pending READ pendingList WRITE setPendingList NOTIFY pendingChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE writeOpenAtLogin NOTIFY openAtLoginChanged)
    Q_PROPERTY(
        QString hotkeyCode READ hotkeyCodeText WRITE setHotkeyCodeText NOTIFY hotkeyCodeChanged)
    Q_PROPERTY(bool flash READ flash WRITE setFlash NOTIFY flashChanged)
    Q_PROPERTY(QString connectionSummary READ connectionSummary NOTIFY connectionSummaryChanged)
    Q_PROPERTY(bool welcomeShown READ welcomeShown WRITE setWelcomeShown NOTIFY welcomeShownChanged)
    Q_PROPERTY(QString hapticsLevel READ hapticsLevel NOTIFY hapticsLevelChanged)
    Q_PROPERTY(QVariantList shortcuts READ shortcutList NOTIFY shortcutsChanged)
    Q_PROPERTY(bool hasTrackpad READ hasTrackpad CONSTANT)
    Q_PROPERTY(bool touchMonitoring READ touchMonitoring CONSTANT)
    Q_PROPERTY(QString myName READ myName CONSTANT)
    Q_PROPERTY(QVariantList patterns READ patterns CONSTANT)

public:
    explicit Model(ModelServices services, QObject* parent = nullptr);
    ~Model() override;

    // Typed state.
    const std::vector<Person>& people() const { return people_; }
    void setPeople(std::vector<Person> people);
    const PresenceMaps& presence() const { return presence_; }
    void setPresence(PresenceMaps presence);
    const QMap<QString, QString>& status() const { return status_; }
    void setStatus(QMap<QString, QString> status);
    const QMap<QString, bool>& pushable() const { return pushable_; }
    void setPushable(QMap<QString, bool> pushable);
    bool glow() const { return glow_; }
    void setGlow(bool glow);
    const QString& last() const { return last_; }
    void setLast(const QString& last);
    const std::vector<Pattern>& pending() const { return pending_; }
    void setPending(std::vector<Pattern> pending);
    bool openAtLogin() const { return openAtLogin_; }
    void writeOpenAtLogin(bool on);
    const std::optional<QString>& hotkeyCode() const { return hotkeyCode_; }
    void setHotkeyCode(std::optional<QString> code);
    bool flash() const { return flash_; }
    void setFlash(bool flash);
    bool welcomeShown() const;
    void setWelcomeShown(bool shown);
    // The shortcut numbers whose global key the desktop holds: 0 for Ctrl+Alt+T, 1 to 9 for
    // Ctrl+Alt+1 to 9. Empty until the hot-key service tells.
    const std::vector<int>& shortcuts() const { return shortcuts_; }
    QVariantList shortcutList() const;

    const QString& myID() const { return myID_; }
    const QString& myName() const { return myName_; }
    const Meta& myMeta() const { return myMeta_; }
    const Haptics& haptics() const { return *haptics_; }
    QString hapticsLevel() const { return haptics_->level(); }
    bool hasTrackpad() const { return haptics_->hasTrackpad(); }
    // Whether touch frames, rather than the idle time, say that someone can feel a heartbeat.
    bool touchMonitoring() const { return haptics_->touchMonitoring(); }
    QString connectionSummary() const;
    static QVariantList patterns();

    // The shapes QML reads and writes.
    QVariantList peopleList() const;
    void setPeopleList(const QVariantList& people);
    QVariantMap presenceMap() const;
    void setPresenceMap(const QVariantMap& presence);
    QVariantMap statusMap() const;
    void setStatusMap(const QVariantMap& status);
    QVariantMap pushableMap() const;
    void setPushableMap(const QVariantMap& pushable);
    QVariantList pendingList() const;
    void setPendingList(const QVariantList& pending);
    QString hotkeyCodeText() const { return hotkeyCode_.value_or(QString()); }
    void setHotkeyCodeText(const QString& code);

    // Operations.
    void send(const Pattern& pattern, const QString& code);
    // A catalogue id or rhythm code; anything else is ignored.
    Q_INVOKABLE void send(const QString& patternId, const QString& code);
    Q_INVOKABLE void select(const QString& code);
    // What shortcut n does from anywhere: 0 the quick-send target, 1 to 9 that person.
    Q_INVOKABLE void quickSendShortcut(int n);
    Q_INVOKABLE void add(const QString& code, bool mine = false);
    Q_INVOKABLE void createCode();
    Q_INVOKABLE void remove(const QString& code);
    // Switches the login item and then shows what the system reports.
    Q_INVOKABLE void setOpenAtLogin(bool on);
    std::optional<Meta> partnerMeta(const QString& code) const;
    // Empty when nobody else is on the channel.
    Q_INVOKABLE QVariantMap partner(const QString& code) const;
    Q_INVOKABLE QString displayName(const QString& code) const;
    Q_INVOKABLE QString inviteText(const QString& code) const;

signals:
    void peopleChanged();
    void presenceChanged();
    void statusChanged();
    void pushableChanged();
    void glowChanged();
    void lastChanged();
    void pendingChanged();
    void openAtLoginChanged();
    void hotkeyCodeChanged();
    void flashChanged();
    void connectionSummaryChanged();
    void welcomeShownChanged();
    void hapticsLevelChanged();
    // A batch from `code` was accepted; `text` is what `last` now says about it.
    void heartbeatsReceived(const QString& code, const QString& text);
    void shortcutsChanged();

private:
    void connect(const QString& code);
    void updatePresence();
    void presenceReported(const QString& code, const PresenceMap& map);
    void received(const std::vector<Thump>& thumps, const QString& code);
    void quickSend(std::optional<std::size_t> index);
    void save();
    void playPending();
    void registerHotKeys();
    QDateTime now() const;

    ModelServices services_;
    Preferences preferences_;
    QString myID_;
    QString myName_;
    std::unique_ptr<Haptics> haptics_;
    std::shared_ptr<TouchInput> touch_;

    std::vector<Person> people_;
    PresenceMaps presence_;
    QMap<QString, QString> status_;
    QMap<QString, bool> pushable_;
    bool glow_ = false;
    QString last_;
    std::vector<Pattern> pending_;
    bool openAtLogin_ = false;
    std::optional<QString> hotkeyCode_;
    bool flash_ = false;
    std::vector<int> shortcuts_;

    QMap<QString, std::shared_ptr<Relay>> relays_;
    QMap<QString, RateLimiter> limiters_;
    QString myState_;
    Meta myMeta_;

    QTimer playback_;
    QTimer presenceRefresh_;
};

} // namespace thrumlet
