// SPDX-License-Identifier: MIT
#include "model/model.h"

#include "model/activity_texts.h"
#include "model/hot_key_actions.h"
#include "model/presence_rules.h"
#include "model/receiving.h"
#include "records/invite.h"
#include "relay/device_key.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace thrumlet {

using namespace Qt::StringLiterals;

Model::Model(ModelServices services, QObject* parent)
    : ViewModel(parent), services_(std::move(services)), preferences_(services_.preferencesFile),
      timers_(services_.timers ? services_.timers : eventLoopTimers()) {
    myName_ = ownName(services_.machineName->userVisibleName(), tr("Computer"));
    touch_ = services_.haptics.touch;
    haptics_ =
        std::make_unique<Haptics>(std::move(services_.haptics), [this](std::function<void()> work) {
            QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
        });
    haptics_->onLevelChanged = [this] { emit hapticsLevelChanged(); };
    openAtLogin_ = services_.loginItem->status() == LoginItemStatus::enabled;

    myID_ = preferences_.deviceID();
    myPresenceKey_ = publicDeviceKey(myID_);
    people_ = preferences_.people();
    hotkeyCode_ = preferences_.hotkeyCode();
    keptRhythms_ = preferences_.keptRhythms();
    if (!hotkeyCode_ && !people_.empty())
        hotkeyCode_ = people_.front().code;
    // Heartbeats that arrived before the app last ended and were not felt yet.
    std::vector<Pattern> waiting;
    for (const QString& id : preferences_.waitingToBeFelt())
        if (std::optional<Pattern> pattern = Pattern::find(id))
            waiting.push_back(std::move(*pattern));
    if (!waiting.empty()) {
        glow_ = true;
        setPending(std::move(waiting));
    }

    updatePresence();
    // A copy: the relays report while they connect, and a report may rewrite `people_`.
    for (const Person& person : std::vector<Person>(people_))
        connect(person);

    registerHotKeys();
    if (touch_) {
        touch_->setOnFourFingerDoubleTap([self = QPointer<Model>(this)] {
            if (self)
                self->quickSend(std::nullopt);
        });
    }
    if (!preferences_.loginItemOffered()) {
        preferences_.setLoginItemOffered(true);
        setOpenAtLogin(true);
    }
}

// --- published state

void Model::setPeople(std::vector<Person> people) {
    people_ = std::move(people);
    emit peopleChanged();
    emit connectionSummaryChanged();
}

void Model::setGlow(bool glow) {
    glow_ = glow;
    emit glowChanged();
}

void Model::setLast(const QString& last) {
    last_ = last;
    emit lastChanged();
}

void Model::setPending(std::vector<Pattern> pending) {
    pending_ = std::move(pending);
    // Patterns leave at the front; what is set from elsewhere has no origin to report.
    while (pendingOrigins_.size() > pending_.size())
        pendingOrigins_.pop_front();
    saveWaitingToBeFelt();
    schedulePlayback();
    emit pendingChanged();
}

void Model::setReportedOpenAtLogin(bool on) {
    openAtLogin_ = on;
    emit openAtLoginChanged();
}

void Model::setHotkeyCode(std::optional<QString> code) {
    hotkeyCode_ = std::move(code);
    emit hotkeyCodeChanged();
}

void Model::setFlash(bool flash) {
    flash_ = flash;
    emit flashChanged();
}

bool Model::welcomeShown() const {
    return preferences_.welcomeShown();
}

void Model::setWelcomeShown(bool shown) {
    preferences_.setWelcomeShown(shown);
    emit welcomeShownChanged();
}

QString Model::connectionSummary() const {
    return thrumlet::connectionSummary(people_, status());
}

bool Model::allConnected() const {
    return thrumlet::allConnected(people_, status());
}

namespace {

// One fact of every code that has it, by code.
template <typename Fact>
QMap<QString, Fact> byCode(const std::map<QString, PairedCode>& pairedCodes,
                           std::optional<Fact> PairedCode::*fact) {
    QMap<QString, Fact> facts;
    for (const auto& [code, paired] : pairedCodes)
        if (const std::optional<Fact>& value = paired.*fact)
            facts.insert(code, *value);
    return facts;
}

} // namespace

PresenceMaps Model::presence() const {
    return byCode(pairedCodes_, &PairedCode::presence);
}

ConnectionStates Model::status() const {
    return byCode(pairedCodes_, &PairedCode::status);
}

QMap<QString, bool> Model::pushable() const {
    return byCode(pairedCodes_, &PairedCode::pushable);
}

std::optional<ConnectionStatus> Model::connectionStatus(const QString& code) const {
    const PairedCode* paired = pairedCode(code);
    if (!paired || !paired->status)
        return std::nullopt;
    return ConnectionStatus{*paired->status, paired->statusSince};
}

bool Model::isPushable(const QString& code) const {
    const PairedCode* paired = pairedCode(code);
    return paired && paired->pushable.value_or(false);
}

PairedCode* Model::pairedCode(const QString& code) {
    const auto found = pairedCodes_.find(code);
    return found == pairedCodes_.end() ? nullptr : &found->second;
}

const PairedCode* Model::pairedCode(const QString& code) const {
    const auto found = pairedCodes_.find(code);
    return found == pairedCodes_.end() ? nullptr : &found->second;
}

// --- connections and presence

BackendSettings Model::backendOf(const Person& person) const {
    if (!person.backend)
        return services_.backend;
    return {person.backend->url, person.backend->key, person.backend->caFile};
}

void Model::connect(const Person& person) {
    const QString code = person.code;
    // One relay per code, also where the stored people name a code twice.
    if (pairedCodes_.contains(code))
        return;
    PairedCode& paired =
        pairedCodes_.try_emplace(code, services_.relays(myID_, backendOf(person))).first->second;
    Relay& relay = *paired.relay();
    const QPointer<Model> self(this);
    relay.onStatus = [self, code](const ConnectionState& state) {
        if (self)
            self->statusReported(code, state);
    };
    relay.onPresence = [self, code](const PresenceMap& map) {
        if (self)
            self->presenceReported(code, map);
    };
    relay.onThumps = [self, code](const std::vector<Thump>& thumps) {
        if (self)
            self->received(thumps, code);
    };
    relay.onReceipts = [self, code](const std::vector<Receipt>& receipts) {
        if (self)
            self->receiptsReported(code, receipts);
    };
    paired.open(code, myMeta_);
}

void Model::updatePresence() {
    const std::optional<double> idle = services_.idleTime->secondsSinceLastInput();
    planPresenceCheck(idle);
    const QString state = presenceState(idle);
    if (state == myState_)
        return;
    myState_ = state;
    myMeta_ = {{u"name"_s, myName_}, {u"state"_s, state}, {u"at"_s, presenceTimestamp(now())}};
    for (const auto& [code, paired] : pairedCodes_)
        paired.relay()->track(myMeta_);
}

// Where the desktop reports input, the state is asked again only when it can change: when the
// idle time would reach the threshold, and at the first input after going away. Elsewhere it
// is asked on a steady refresh.
void Model::planPresenceCheck(std::optional<double> idleSeconds) {
    IdleTime& idleTime = *services_.idleTime;
    const auto check = [this] { updatePresence(); };
    if (!idleSeconds || !idleTime.reportsInput()) {
        if (!steadyPresenceRefresh_)
            presenceRefresh_ = timers_->repeat(services_.timings.presence, check);
        steadyPresenceRefresh_ = true;
        return;
    }
    steadyPresenceRefresh_ = false;
    if (*idleSeconds >= awayAfterSeconds) {
        watchInput(presenceAwaitsInput_);
        presenceRefresh_ = timers_->repeat(services_.timings.presenceWhileWatching, check);
        return;
    }
    const auto untilAway = std::chrono::milliseconds(
        static_cast<qint64>(std::ceil((awayAfterSeconds - *idleSeconds) * 1000)));
    presenceRefresh_ = timers_->repeat(std::max(untilAway, std::chrono::milliseconds(1000)), check);
}

std::optional<Meta> Model::partnerMeta(const QString& code) const {
    const PairedCode* paired = pairedCode(code);
    if (!paired || !paired->presence)
        return std::nullopt;
    return thrumlet::partnerMeta(*paired->presence, myPresenceKey_);
}

void Model::statusReported(const QString& code, const ConnectionState& state) {
    PairedCode* paired = pairedCode(code);
    if (!paired)
        return;
    if (!paired->status || paired->status->isConnected() != state.isConnected())
        paired->statusSince = now();
    paired->status = state;
    emit statusChanged();
    emit connectionSummaryChanged();
}

void Model::presenceReported(const QString& code, const PresenceMap& map) {
    PairedCode* reported = pairedCode(code);
    if (!reported)
        return;
    reported->presence = map;
    emit presenceChanged();

    const std::optional<Meta> partner = partnerMeta(code);
    if (partner && partner->contains(u"name"_s)) {
        const QString name = partner->value(u"name"_s);
        const auto person = std::find_if(people_.begin(), people_.end(),
                                         [&](const Person& p) { return p.code == code; });
        if (person != people_.end() && person->name != name) {
            std::vector<Person> people = people_;
            people[static_cast<std::size_t>(person - people_.begin())].name = name;
            setPeople(std::move(people));
            save();
        }
    }
    if (partner)
        return;
    // Looked up again: whoever heard the news above may have removed the code.
    if (PairedCode* paired = pairedCode(code); paired && paired->asksAboutPush()) {
        paired->relay()->hasPush([self = QPointer<Model>(this), code](bool reachable) {
            if (self)
                self->pushReported(code, reachable);
        });
    }
}

// An answer for a code removed meanwhile belongs to nobody.
void Model::pushReported(const QString& code, bool reachable) {
    PairedCode* paired = pairedCode(code);
    if (!paired)
        return;
    paired->pushable = reachable;
    emit pushableChanged();
}

std::optional<Receipt> Model::newestSent(const QString& code) const {
    const PairedCode* paired = pairedCode(code);
    return paired ? paired->newestSent : std::nullopt;
}

void Model::receiptsReported(const QString& code, const std::vector<Receipt>& receipts) {
    PairedCode* paired = pairedCode(code);
    if (!paired || receipts.empty())
        return;
    paired->newestSent = receipts.back();
    emit receiptsChanged();
}

void Model::setSendsReceipts(bool on) {
    preferences_.setSendsReceipts(on);
    emit sendsReceiptsChanged();
}

// --- sending

void Model::send(const Pattern& pattern, const QString& code) {
    const PairedCode* paired = pairedCode(code);
    if (!paired)
        return;
    // Held here: whoever hears of the send below may remove the code.
    const std::shared_ptr<Relay> relay = paired->relay();
    setHotkeyCode(code);
    const QString name = displayName(code);
    setLast(sendingText(pattern.emoji, name));
    relay->sendThump(
        pattern.id, myName_,
        [self = QPointer<Model>(this), code, name, emoji = pattern.emoji](bool stored) {
            if (!self)
                return;
            if (!stored)
                self->setLast(sendFailedText());
            else if (self->partnerMeta(code))
                self->setLast(sentText(emoji, name, shortTime(self->now())));
            else
                self->setLast(savedText(emoji, name));
        });
    // Written once the thump is on its way: the write syncs the settings file.
    preferences_.setHotkeyCode(code);
}

void Model::send(const QString& patternId, const QString& code) {
    if (const std::optional<Pattern> pattern = Pattern::find(patternId))
        send(*pattern, code);
}

bool Model::keepRhythm(const QString& code, const QString& name) {
    std::optional<std::vector<KeptRhythm>> kept = withRhythmKept(keptRhythms_, code, name);
    if (!kept)
        return false;
    keptRhythms_ = std::move(*kept);
    preferences_.setKeptRhythms(keptRhythms_);
    emit rhythmsChanged();
    return true;
}

void Model::removeRhythm(const QString& code) {
    std::erase_if(keptRhythms_, [&](const KeptRhythm& rhythm) { return rhythm.code == code; });
    preferences_.setKeptRhythms(keptRhythms_);
    emit rhythmsChanged();
}

void Model::tryRhythm(const QString& code) {
    // Played now, past the queue: the person is right here, tapping.
    if (isRhythmCode(code))
        haptics_->play(*Pattern::find(code));
}

void Model::quickSend(std::optional<std::size_t> index) {
    QString code;
    if (!index) {
        if (hotkeyCode_)
            code = *hotkeyCode_;
        else if (!people_.empty())
            code = people_.front().code;
        else
            return;
    } else {
        if (*index >= people_.size())
            return;
        code = people_[*index].code;
    }
    send(Pattern::all().front(), code);
    setFlash(true);
    timers_->after(services_.timings.flash, [self = QPointer<Model>(this)] {
        if (self)
            self->setFlash(false);
    });
}

void Model::quickSendShortcut(int n) {
    if (n == 0)
        quickSend(std::nullopt);
    else if (n >= 1 && n <= 9)
        quickSend(static_cast<std::size_t>(n - 1));
}

void Model::select(const QString& code) {
    setHotkeyCode(code);
    save();
}

// --- receiving

void Model::received(const std::vector<Thump>& thumps, const QString& code) {
    PairedCode* paired = pairedCode(code);
    if (!paired)
        return;
    const double seconds = static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
    const std::vector<ReceivedHeartbeat> accepted = acceptThumps(thumps, paired->limiter, seconds);
    if (accepted.empty())
        return;

    // Felt first, then shown. With no way to feel them (no actuator, no sound server) the glow
    // and the text are all.
    if (haptics_->canBeFelt()) {
        std::vector<Pattern> pending = pending_;
        const std::size_t first =
            accepted.size() > feltPerBatch ? accepted.size() - feltPerBatch : 0;
        for (std::size_t i = first; i < accepted.size(); ++i) {
            pending.push_back(accepted[i].pattern);
            pendingOrigins_.push_back({code, accepted[i].id});
        }
        // Someone at the computer feels it now, not at the playback timer's next tick, and
        // before what waits is written down (which syncs the settings file); that write still
        // comes before the mailbox hears that the heartbeats arrived.
        if (readyToFeelNow()) {
            const Pattern next = pending.front();
            pending.erase(pending.begin());
            startPlaying(next, frontOrigin(pending.size()));
        }
        setPending(std::move(pending));
    }

    setGlow(true);
    const ReceivedHeartbeat& latest = accepted.back();
    if (accepted.size() == 1)
        setLast(receivedOneText(latest.pattern.emoji, latest.from, shortTime(now())));
    else
        setLast(receivedManyText(static_cast<qsizetype>(accepted.size()), latest.from));
    emit heartbeatsReceived(code, last_);
}

// Where the desktop reports input, a heartbeat that finds nobody at the computer waits for the
// next input instead of asking for the idle time on every tick.
void Model::schedulePlayback() {
    if (pending_.empty() || playbackAwaitsInput_)
        playback_.reset();
    else if (!playback_)
        playback_ = timers_->repeat(services_.timings.playback, [this] { playPending(); });
}

void Model::watchInput(bool& waiter) {
    waiter = true;
    services_.idleTime->watchNextInput([self = QPointer<Model>(this)] {
        if (self)
            self->inputSeen();
    });
}

void Model::inputSeen() {
    const bool presence = std::exchange(presenceAwaitsInput_, false);
    const bool playback = std::exchange(playbackAwaitsInput_, false);
    if (presence)
        updatePresence();
    if (playback) {
        playPending();
        schedulePlayback();
    }
}

bool Model::readyToFeelNow() {
    // The idle time is only asked for where no touch frames tell.
    const bool touch = haptics_->touchMonitoring();
    const std::optional<double> idle =
        touch ? std::nullopt : services_.idleTime->secondsSinceLastInput();
    return readyToFeel(touch, haptics_->fingerOnPad(), idle) && haptics_->canBeFelt();
}

void Model::playPending() {
    if (pending_.empty())
        return;
    if (!readyToFeelNow()) {
        if (!haptics_->touchMonitoring() && haptics_->canBeFelt() &&
            services_.idleTime->reportsInput()) {
            watchInput(playbackAwaitsInput_);
            schedulePlayback();
        }
        return;
    }
    std::vector<Pattern> pending = pending_;
    // Played before it is written down as playing: it is on disk as waiting already, and the
    // write would only delay the sound.
    const Pattern next = pending.front();
    pending.erase(pending.begin());
    startPlaying(next, frontOrigin(pending.size()));
    setPending(std::move(pending));
}

// The origin of the pattern just taken from the front, `after` patterns staying; origins are
// aligned with the newest patterns, and the older ones restored from disk have none.
std::optional<Model::Origin> Model::frontOrigin(std::size_t after) const {
    if (pendingOrigins_.size() <= after)
        return std::nullopt;
    return pendingOrigins_.front();
}

void Model::startPlaying(const Pattern& pattern, std::optional<Origin> origin) {
    haptics_->play(pattern);
    playing_.push_back(pattern);
    playingOrigins_.push_back(std::move(origin));
    if (playing_.size() == 1)
        awaitFelt();
}

// The haptics play one pattern after another; the first one handed over counts as felt once
// it has had time to play out. Then its sender hears of it, unless the person said no.
void Model::awaitFelt() {
    double seconds = 0;
    for (const PatternEvent& event : playing_.front().events)
        seconds = std::max(seconds, event.t);
    const auto playTime =
        std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)) + std::chrono::seconds(1);
    timers_->after(playTime, [self = QPointer<Model>(this)] {
        if (!self)
            return;
        self->playing_.erase(self->playing_.begin());
        const std::optional<Origin> origin = self->playingOrigins_.front();
        self->playingOrigins_.pop_front();
        self->saveWaitingToBeFelt();
        if (origin && origin->id && self->preferences_.sendsReceipts())
            if (PairedCode* paired = self->pairedCode(origin->code))
                paired->relay()->feltThumps({*origin->id});
        if (!self->playing_.empty())
            self->awaitFelt();
    });
}

// Written before the mailbox is told the heartbeats arrived, so none is only in memory then.
void Model::saveWaitingToBeFelt() {
    QStringList ids;
    for (const std::vector<Pattern>* list : {&playing_, &pending_})
        for (const Pattern& pattern : *list)
            ids.append(pattern.id);
    preferences_.setWaitingToBeFelt(ids);
}

BackendSettings Model::backendOfCode(const QString& code) const {
    const auto person = std::find_if(people_.begin(), people_.end(),
                                     [&](const Person& p) { return p.code == code; });
    return person == people_.end() ? services_.backend : backendOf(*person);
}

// --- pairing

void Model::createCode() {
    add(createPairingCode(services_.random ? services_.random : systemRandomSource()), true);
}

void Model::add(const QString& typed, bool mine) {
    const QString code = cleanPairingCode(typed);
    if (codeLength(code) < minimumPairingCodeLength) {
        setLast(codeTooShortText());
        return;
    }
    if (codeLength(code) > maximumPairingCodeLength) {
        setLast(codeTooLongText());
        return;
    }
    for (const Person& person : people_)
        if (person.code == code)
            return;
    std::vector<Person> people = people_;
    people.push_back({code, std::nullopt, mine});
    setPeople(std::move(people));
    if (!hotkeyCode_)
        setHotkeyCode(code);
    save();
    connect(people_.back());
}

bool Model::joinInvitation(const QString& typed, const BackendSettings& backend) {
    const QString code = cleanPairingCode(typed);
    if (codeLength(code) < minimumPairingCodeLength || codeLength(code) > maximumPairingCodeLength)
        return false;
    for (const Person& person : people_)
        if (person.code == code)
            return false;
    Person person{code, std::nullopt, false};
    // On the default a person follows it, as those paired by code do.
    if (backend.supabaseURL != services_.backend.supabaseURL ||
        backend.supabaseKey != services_.backend.supabaseKey ||
        backend.caFile != services_.backend.caFile)
        person.backend = PersonBackend{backend.supabaseURL, backend.supabaseKey, backend.caFile};
    std::vector<Person> people = people_;
    people.push_back(std::move(person));
    setPeople(std::move(people));
    if (!hotkeyCode_)
        setHotkeyCode(code);
    save();
    connect(people_.back());
    return true;
}

std::optional<BackendSettings> Model::backendInUse(const QString& url) const {
    if (services_.backend.supabaseURL == url)
        return services_.backend;
    for (const Person& person : people_)
        if (person.backend && person.backend->url == url)
            return backendOf(person);
    return std::nullopt;
}

void Model::remove(const QString& code) {
    // The record lets go of the relay's reports: whatever the closed relay might still report
    // has no person to belong to.
    if (PairedCode* paired = pairedCode(code)) {
        paired->close();
        pairedCodes_.erase(code);
    }
    std::vector<Person> people;
    for (const Person& person : people_)
        if (person.code != code)
            people.push_back(person);
    setPeople(std::move(people));

    // Its facts left with its record.
    emit presenceChanged();
    emit statusChanged();
    emit connectionSummaryChanged();
    emit pushableChanged();

    if (hotkeyCode_ == code)
        setHotkeyCode(people_.empty() ? std::nullopt
                                      : std::optional<QString>(people_.front().code));
    save();
}

void Model::save() {
    preferences_.setPeople(people_);
    preferences_.setHotkeyCode(hotkeyCode_);
}

// --- login item and hot keys

void Model::setOpenAtLogin(bool on) {
    LoginItem& item = *services_.loginItem;
    if (const std::optional<QString> failure = on ? item.registerItem() : item.unregisterItem())
        setLast(loginItemFailedText(*failure));
    setReportedOpenAtLogin(item.status() == LoginItemStatus::enabled);
    if (item.status() == LoginItemStatus::requiresApproval)
        setLast(loginItemApprovalText());
}

void Model::registerHotKeys() {
    std::vector<HotKey> keys;
    std::optional<std::size_t> index;
    for (const int keyCode : quickSendKeyCodes()) {
        keys.push_back({keyCode, [self = QPointer<Model>(this), index] {
                            if (self)
                                self->quickSend(index);
                        }});
        index = index ? *index + 1 : 0;
    }
    services_.hotKeys->onRegistered =
        [self = QPointer<Model>(this)](const std::vector<std::uint32_t>& ids) {
            if (!self)
                return;
            std::vector<int> shortcuts;
            for (const std::uint32_t id : ids)
                if (id >= 1 && id <= 10)
                    shortcuts.push_back(static_cast<int>(id) - 1);
            std::sort(shortcuts.begin(), shortcuts.end());
            self->shortcuts_ = std::move(shortcuts);
            emit self->shortcutsChanged();
        };
    services_.hotKeys->registerHotKeys(keys);
}

QDateTime Model::now() const {
    return services_.clock ? services_.clock() : QDateTime::currentDateTime();
}

} // namespace thrumlet
