// SPDX-License-Identifier: MIT
#pragma once

#include "model/paired_code.h"
#include "model/pairing_code.h"
#include "model/preferences.h"
#include "model/services.h"
#include "model/view_model.h"
#include "records/pattern.h"
#include "records/person.h"
#include "relay/presence.h"
#include "relay/relay.h"
#include "touch/haptics.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace thrumlet {

struct ModelTimings {
    std::chrono::milliseconds playback{100};
    // The presence refresh where the desktop does not report input.
    std::chrono::milliseconds presence{15000};
    std::chrono::milliseconds flash{1200};
    // While away and waiting for input, in case the desktop's watch is lost.
    std::chrono::milliseconds presenceWhileWatching{300000};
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
    // Where new codes live, and every person paired without a backend of its own.
    BackendSettings backend = BackendSettings::defaults();
    ModelTimings timings;
    // Runs the model's own timers (flash, playback, presence refresh); empty means the event
    // loop's.
    std::shared_ptr<Timers> timers;
    // Local wall-clock time; empty means the system clock.
    std::function<QDateTime()> clock;
    // Empty means the system's secure source.
    RandomSource random;
};

using PresenceMaps = QMap<QString, PresenceMap>;

// The app's one observable object: identity, paired people, one relay per code, and the state
// the views draw. Main thread only. Every property write notifies, also with an unchanged value.
class Model : public ViewModel {
    Q_OBJECT

public:
    explicit Model(ModelServices services, QObject* parent = nullptr);

    // Typed state.
    const std::vector<Person>& people() const override { return people_; }
    // Each by code, of the codes whose relay has reported it.
    PresenceMaps presence() const;
    ConnectionStates status() const;
    QMap<QString, bool> pushable() const;
    bool isPushable(const QString& code) const override;
    std::optional<ConnectionStatus> connectionStatus(const QString& code) const override;
    bool glow() const override { return glow_; }
    void setGlow(bool glow) override;
    const QString& last() const override { return last_; }
    void setLast(const QString& last);
    const std::vector<Pattern>& pending() const { return pending_; }
    int pendingCount() const override { return int(pending_.size()); }
    void setPending(std::vector<Pattern> pending);
    bool openAtLogin() const override { return openAtLogin_; }
    const std::optional<QString>& hotkeyCode() const override { return hotkeyCode_; }
    void setHotkeyCode(std::optional<QString> code);
    bool flash() const override { return flash_; }
    bool welcomeShown() const override;
    void setWelcomeShown(bool shown) override;
    const std::vector<int>& shortcuts() const override { return shortcuts_; }
    const std::vector<KeptRhythm>& keptRhythms() const override { return keptRhythms_; }
    std::optional<Receipt> newestSent(const QString& code) const override;
    bool sendsReceipts() const override { return preferences_.sendsReceipts(); }

    const QString& myID() const { return myID_; }
    const QString& myName() const override { return myName_; }
    const Meta& myMeta() const { return myMeta_; }
    const Haptics& haptics() const { return *haptics_; }
    QString hapticsLevel() const override { return haptics_->level(); }
    bool hasTrackpad() const override { return haptics_->hasTrackpad(); }
    bool touchMonitoring() const override { return haptics_->touchMonitoring(); }
    QString connectionSummary() const override;
    bool allConnected() const override;

    // Operations.
    void send(const Pattern& pattern, const QString& code);
    void send(const QString& patternId, const QString& code) override;
    void select(const QString& code) override;
    void quickSendShortcut(int n) override;
    void add(const QString& code, bool mine = false) override;
    void createCode() override;
    void remove(const QString& code) override;
    void setOpenAtLogin(bool on) override;
    bool keepRhythm(const QString& code, const QString& name) override;
    void removeRhythm(const QString& code) override;
    void tryRhythm(const QString& code) override;
    bool joinInvitation(const QString& code, const BackendSettings& backend) override;
    std::optional<BackendSettings> backendInUse(const QString& url) const override;
    void setSendsReceipts(bool on) override;
    std::optional<Meta> partnerMeta(const QString& code) const override;
    BackendSettings defaultBackend() const override { return services_.backend; }
    BackendSettings backendOfCode(const QString& code) const override;

private:
    PairedCode* pairedCode(const QString& code);
    const PairedCode* pairedCode(const QString& code) const;
    void connect(const Person& person);
    BackendSettings backendOf(const Person& person) const;
    void updatePresence();
    void planPresenceCheck(std::optional<double> idleSeconds);
    void statusReported(const QString& code, const ConnectionState& state);
    void presenceReported(const QString& code, const PresenceMap& map);
    void pushReported(const QString& code, bool reachable);
    void receiptsReported(const QString& code, const std::vector<Receipt>& receipts);
    void received(const std::vector<Thump>& thumps, const QString& code);
    void quickSend(std::optional<std::size_t> index);
    void save();
    void playPending();
    // Whether someone is there to feel a heartbeat now, and it can be felt.
    bool readyToFeelNow();
    // Where a received pattern came from, for its felt receipt.
    struct Origin {
        QString code;
        std::optional<qint64> id = std::nullopt;
    };
    std::optional<Origin> frontOrigin(std::size_t after) const;
    void startPlaying(const Pattern& pattern, std::optional<Origin> origin);
    void saveWaitingToBeFelt();
    void awaitFelt();
    void schedulePlayback();
    // One watch of the desktop's input serves both who waits for it: presence coming back from
    // away, and a heartbeat waiting for someone at the computer.
    void watchInput(bool& waiter);
    void inputSeen();
    void setPeople(std::vector<Person> people);
    void setReportedOpenAtLogin(bool on);
    void setFlash(bool flash);
    void registerHotKeys();
    QDateTime now() const;

    ModelServices services_;
    Preferences preferences_;
    QString myID_;
    QString myPresenceKey_;
    QString myName_;
    std::unique_ptr<Haptics> haptics_;
    std::shared_ptr<TouchInput> touch_;

    std::vector<Person> people_;
    bool glow_ = false;
    QString last_;
    std::vector<Pattern> pending_;
    // Handed to the haptics and perhaps not over yet: still kept on disk with `pending_`, so
    // that an end of the app meanwhile repeats them rather than losing them.
    std::vector<Pattern> playing_;
    // Where each pending or playing pattern came from, in the same order, for its felt
    // receipt; patterns kept on disk from an earlier run have none.
    std::deque<Origin> pendingOrigins_;
    std::deque<std::optional<Origin>> playingOrigins_;
    bool openAtLogin_ = false;
    std::optional<QString> hotkeyCode_;
    bool flash_ = false;
    std::vector<int> shortcuts_;
    std::vector<KeptRhythm> keptRhythms_;

    std::map<QString, PairedCode> pairedCodes_;
    QString myState_;
    Meta myMeta_;

    std::shared_ptr<Timers> timers_;
    // Runs only while something waits to be felt.
    std::unique_ptr<Timers::Repeating> playback_;
    std::unique_ptr<Timers::Repeating> presenceRefresh_;
    bool steadyPresenceRefresh_ = false;
    bool presenceAwaitsInput_ = false;
    bool playbackAwaitsInput_ = false;
};

} // namespace thrumlet
