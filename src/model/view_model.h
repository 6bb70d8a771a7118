// SPDX-License-Identifier: MIT
#pragma once

#include "records/kept_rhythm.h"
#include "records/person.h"
#include "relay/backend_settings.h"
#include "relay/connection_state.h"
#include "relay/presence.h"
#include "relay/receipts.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace thrumlet {

// Where one code's connection stands, and since when it has been connected, or not.
struct ConnectionStatus {
    ConnectionState state;
    QDateTime since;
};

// What the views and the desktop shell read and call: the published state, typed, and the
// operations behind the controls. The app's model implements it; so does the sample state
// that pictures and view tests are drawn from. Nothing here can be written from QML.
class ViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool glow READ glow NOTIFY glowChanged)
    Q_PROPERTY(QString last READ last NOTIFY lastChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY openAtLoginChanged)
    Q_PROPERTY(QString hotkeyCode READ hotkeyCodeText NOTIFY hotkeyCodeChanged)
    Q_PROPERTY(bool flash READ flash NOTIFY flashChanged)
    Q_PROPERTY(QString connectionSummary READ connectionSummary NOTIFY connectionSummaryChanged)
    // Someone is paired and every code is connected: the header pill's "Live".
    Q_PROPERTY(bool allConnected READ allConnected NOTIFY connectionSummaryChanged)
    Q_PROPERTY(int peopleCount READ peopleCount NOTIFY peopleChanged)
    Q_PROPERTY(bool welcomeShown READ welcomeShown NOTIFY welcomeShownChanged)
    Q_PROPERTY(QString hapticsLevel READ hapticsLevel NOTIFY hapticsLevelChanged)
    // Whether the desktop holds the quick-send key, Ctrl+Alt+T.
    Q_PROPERTY(bool quickSendKeyHeld READ quickSendKeyHeld NOTIFY shortcutsChanged)
    Q_PROPERTY(bool hasTrackpad READ hasTrackpad CONSTANT)
    // Whether touch frames, rather than the idle time, say that someone can feel a heartbeat.
    Q_PROPERTY(bool touchMonitoring READ touchMonitoring CONSTANT)
    Q_PROPERTY(QString myName READ myName CONSTANT)
    // The pattern catalogue as {id, emoji, name} for the chips.
    Q_PROPERTY(QVariantList patterns READ patterns CONSTANT)
    // The rhythms kept here, as {id, emoji, name} like the patterns, in the order kept.
    Q_PROPERTY(QVariantList rhythms READ rhythms NOTIFY rhythmsChanged)
    Q_PROPERTY(int rhythmsAtMost READ rhythmsAtMost CONSTANT)
    // What is wrong with the server new codes meet on, and what to do; empty while it works or
    // nobody meets there.
    Q_PROPERTY(QString serverProblem READ serverProblem NOTIFY serverProblemChanged)
    // Whether heartbeats felt here are reported to whoever sent them.
    Q_PROPERTY(bool sendsReceipts READ sendsReceipts NOTIFY sendsReceiptsChanged)

public:
    using QObject::QObject;

    virtual const std::vector<Person>& people() const = 0;
    // The other side's meta on a code; nothing when nobody else is there.
    virtual std::optional<Meta> partnerMeta(const QString& code) const = 0;
    // Whether someone absent from a code would get a notification.
    virtual bool isPushable(const QString& code) const = 0;
    // Nothing before the code's relay has reported.
    virtual std::optional<ConnectionStatus> connectionStatus(const QString& code) const = 0;
    virtual bool glow() const = 0;
    virtual const QString& last() const = 0;
    virtual int pendingCount() const = 0;
    virtual bool openAtLogin() const = 0;
    virtual const std::optional<QString>& hotkeyCode() const = 0;
    virtual bool flash() const = 0;
    virtual QString connectionSummary() const = 0;
    virtual bool allConnected() const = 0;
    virtual bool welcomeShown() const = 0;
    virtual QString hapticsLevel() const = 0;
    virtual bool hasTrackpad() const = 0;
    virtual bool touchMonitoring() const = 0;
    virtual const QString& myName() const = 0;
    // The shortcut numbers whose global key the desktop holds: 0 for Ctrl+Alt+T, 1 to 9 for
    // Ctrl+Alt+1 to 9. Empty until the hot-key service tells.
    virtual const std::vector<int>& shortcuts() const = 0;
    // What the mailbox told of my newest heartbeat to a code; nothing before it has.
    virtual std::optional<Receipt> newestSent(const QString& code) const = 0;
    virtual bool sendsReceipts() const = 0;

    virtual const std::vector<KeptRhythm>& keptRhythms() const = 0;

    // The shell: opening the menu window ends the glow; the welcome window is shown once.
    virtual void setGlow(bool glow) = 0;
    virtual void setWelcomeShown(bool shown) = 0;

    // A catalogue id or rhythm code; anything else is ignored.
    Q_INVOKABLE virtual void send(const QString& patternId, const QString& code) = 0;
    Q_INVOKABLE virtual void select(const QString& code) = 0;
    // What shortcut n does from anywhere: 0 the quick-send target, 1 to 9 that person.
    Q_INVOKABLE virtual void quickSendShortcut(int n) = 0;
    Q_INVOKABLE virtual void add(const QString& code, bool mine = false) = 0;
    Q_INVOKABLE virtual void createCode() = 0;
    Q_INVOKABLE virtual void remove(const QString& code) = 0;
    // Switches the login item and then shows what the system reports.
    Q_INVOKABLE virtual void setOpenAtLogin(bool on) = 0;
    Q_INVOKABLE virtual void setSendsReceipts(bool on) = 0;

    // Keeps a rhythm code under a name, or renames it when it is kept already; false, keeping
    // nothing, for anything but a rhythm code, a name with nothing in it, or when the most are
    // kept.
    Q_INVOKABLE virtual bool keepRhythm(const QString& code, const QString& name) = 0;
    Q_INVOKABLE virtual void removeRhythm(const QString& code) = 0;
    // Plays a rhythm code here at once, for a check of what was just tapped.
    Q_INVOKABLE virtual void tryRhythm(const QString& code) = 0;

    // Pairs with a code that lives on `backend`, as an invitation asks once its server checked
    // out. False, changing nothing, when the code is already paired or not a usable code.
    virtual bool joinInvitation(const QString& code, const BackendSettings& backend) = 0;
    // The settings this computer already meets on at `url` (the default, or a person's), with
    // the CA file they trust; nothing for a server that is new here.
    virtual std::optional<BackendSettings> backendInUse(const QString& url) const = 0;

    // The backend new codes meet on.
    virtual BackendSettings defaultBackend() const;
    // The backend a code lives on: its person's own, else the default for new codes.
    virtual BackendSettings backendOfCode(const QString& code) const;

    const QString& serverProblem() const { return serverProblem_; }
    // The shell, which checks the server.
    void setServerProblem(const QString& problem);

    // The person's learned name, else "Code " and the code.
    Q_INVOKABLE QString displayName(const QString& code) const;
    // The invitation for a code, with the links of the backend it lives on.
    Q_INVOKABLE QString inviteText(const QString& code) const;
    // The one link a phone can open for a code: the server's join page when there is one,
    // else the app's own link.
    QString invitationLink(const QString& code) const;

    int peopleCount() const { return int(people().size()); }
    // The paired codes, in the people's order.
    QStringList peopleCodes() const;
    QString hotkeyCodeText() const { return hotkeyCode().value_or(QString()); }
    bool quickSendKeyHeld() const;
    static QVariantList patterns();
    QVariantList rhythms() const;
    static int rhythmsAtMost() { return keptRhythmsAtMost; }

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
    void shortcutsChanged();
    void rhythmsChanged();
    void serverProblemChanged();
    void receiptsChanged();
    void sendsReceiptsChanged();
    // A batch from `code` was accepted; `text` is what `last` now says about it.
    void heartbeatsReceived(const QString& code, const QString& text);

private:
    QString serverProblem_;
};

// The invitation for `code` on `backend`: its join page when it has one, and the app's link.
QString invitationFor(const QString& code, const BackendSettings& backend);

} // namespace thrumlet
