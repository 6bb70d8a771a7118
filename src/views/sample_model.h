// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "relay/connection_state.h"

#include <QMap>

namespace thrumlet {

// A view model held in memory, with no relay, preferences or platform behind it: the sample
// state that the menu window is pictured with, and what view tests draw from. Choosing,
// removing, the login switch and keeping rhythms change it; sending, adding and creating codes do
// nothing.
class SampleModel : public ViewModel {
    Q_OBJECT

public:
    explicit SampleModel(QObject* parent = nullptr);

    // Three people, two of them present, all connected, and a sent heartbeat.
    void loadSample(bool openAtLogin);

    void setPeople(std::vector<Person> people);
    // Someone else on a code, or nobody.
    void setPartner(const QString& code, std::optional<Meta> meta);
    void setPushable(const QString& code, bool pushable);
    // Where a code's relay stands and since when (now, unless told); the header pill sums them
    // up.
    void setStatus(const QString& code, ConnectionState state, QDateTime since = {});
    void setLast(const QString& last);
    void setPendingCount(int count);
    void setHotkeyCode(std::optional<QString> code);
    void setHasTrackpad(bool hasTrackpad) { hasTrackpad_ = hasTrackpad; }
    void setHapticsLevel(const QString& level);
    void setShortcuts(std::vector<int> shortcuts);
    void setNewestSent(const QString& code, std::optional<Receipt> receipt);

    const std::vector<Person>& people() const override { return people_; }
    std::optional<Meta> partnerMeta(const QString& code) const override;
    bool isPushable(const QString& code) const override { return pushable_.value(code); }
    std::optional<ConnectionStatus> connectionStatus(const QString& code) const override;
    bool glow() const override { return glow_; }
    const QString& last() const override { return last_; }
    int pendingCount() const override { return pendingCount_; }
    bool openAtLogin() const override { return openAtLogin_; }
    const std::optional<QString>& hotkeyCode() const override { return hotkeyCode_; }
    bool flash() const override { return false; }
    QString connectionSummary() const override;
    bool allConnected() const override;
    bool welcomeShown() const override { return welcomeShown_; }
    QString hapticsLevel() const override { return hapticsLevel_; }
    bool hasTrackpad() const override { return hasTrackpad_; }
    bool touchMonitoring() const override { return false; }
    const QString& myName() const override { return myName_; }
    const std::vector<int>& shortcuts() const override { return shortcuts_; }
    const std::vector<KeptRhythm>& keptRhythms() const override { return keptRhythms_; }
    std::optional<Receipt> newestSent(const QString& code) const override;
    bool sendsReceipts() const override { return sendsReceipts_; }

    void setGlow(bool glow) override;
    void setWelcomeShown(bool shown) override;

    void send(const QString& patternId, const QString& code) override;
    void select(const QString& code) override;
    void quickSendShortcut(int n) override;
    void add(const QString& code, bool mine = false) override;
    void createCode() override;
    bool joinInvitation(const QString& code, const BackendSettings& backend) override;
    std::optional<BackendSettings> backendInUse(const QString& url) const override;
    void remove(const QString& code) override;
    void setOpenAtLogin(bool on) override;
    bool keepRhythm(const QString& code, const QString& name) override;
    void removeRhythm(const QString& code) override;
    void tryRhythm(const QString&) override {}
    void setSendsReceipts(bool on) override;

private:
    std::vector<Person> people_;
    QMap<QString, Meta> partners_;
    QMap<QString, bool> pushable_;
    QMap<QString, Receipt> newestSent_;
    bool sendsReceipts_ = true;
    ConnectionStates status_;
    QMap<QString, QDateTime> statusSince_;
    bool glow_ = false;
    QString last_;
    int pendingCount_ = 0;
    bool openAtLogin_ = false;
    std::optional<QString> hotkeyCode_;
    bool welcomeShown_ = false;
    bool hasTrackpad_ = false;
    QString hapticsLevel_;
    QString myName_;
    // Every key held, as on an X11 desktop.
    std::vector<int> shortcuts_{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<KeptRhythm> keptRhythms_;
};

} // namespace thrumlet
