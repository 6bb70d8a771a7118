// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace thrumlet {

// Stands in for the model with the same published names, recording the operations called.
class FakeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList people MEMBER people NOTIFY changed)
    Q_PROPERTY(QVariantMap presence MEMBER presence NOTIFY changed)
    Q_PROPERTY(QVariantMap status MEMBER status NOTIFY changed)
    Q_PROPERTY(QVariantMap pushable MEMBER pushable NOTIFY changed)
    Q_PROPERTY(bool glow MEMBER glow NOTIFY changed)
    Q_PROPERTY(QString last MEMBER last NOTIFY changed)
    Q_PROPERTY(QVariantList pending MEMBER pending NOTIFY changed)
    Q_PROPERTY(bool openAtLogin MEMBER openAtLogin NOTIFY changed)
    Q_PROPERTY(QString hotkeyCode MEMBER hotkeyCode NOTIFY changed)
    Q_PROPERTY(bool flash MEMBER flash NOTIFY changed)
    Q_PROPERTY(QString connectionSummary MEMBER connectionSummary NOTIFY changed)
    Q_PROPERTY(bool welcomeShown MEMBER welcomeShown NOTIFY changed)
    Q_PROPERTY(QVariantList shortcuts MEMBER shortcuts NOTIFY changed)
    Q_PROPERTY(QString hapticsLevel MEMBER hapticsLevel NOTIFY changed)
    Q_PROPERTY(bool hasTrackpad MEMBER hasTrackpad CONSTANT)
    Q_PROPERTY(bool touchMonitoring MEMBER touchMonitoring CONSTANT)
    Q_PROPERTY(QString myName MEMBER myName CONSTANT)
    Q_PROPERTY(QVariantList patterns MEMBER patterns CONSTANT)

public:
    // Fills patterns before any view can read it. The property is CONSTANT, so a later change
    // would not be signalled to a view that had already read it.
    FakeModel();

    // Assigning to these members from C++ emits nothing, so a test that changes them under a live
    // view follows up with publish(). A write through the Qt property does emit changed.
    QVariantList people;
    QVariantMap presence;
    QVariantMap status;
    QVariantMap pushable;
    bool glow = false;
    QString last;
    QVariantList pending;
    bool openAtLogin = false;
    QString hotkeyCode;
    bool flash = false;
    bool welcomeShown = false;
    // Every key held, as on an X11 desktop.
    QVariantList shortcuts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QString connectionSummary = QStringLiteral("No one added yet");
    QString hapticsLevel = QStringLiteral("Sound");
    // This and the other CONSTANT properties have no notify signal, so a test sets them before it
    // loads a view.
    bool hasTrackpad = false;
    bool touchMonitoring = false;
    QString myName = QStringLiteral("Test Machine");
    QVariantList patterns;

    // Each operation the views called, as "name arg arg".
    QStringList calls;

    void addPerson(const QString& code, const QString& name = {});
    void setPartner(const QString& code, const QVariantMap& meta);
    // A test can set several members first and then announce them together, so views do not see a
    // half-made state.
    void publish() { emit changed(); }

    // The operations are invokable so that QML can call them by name, as it would on the real
    // model.
    Q_INVOKABLE void send(const QString& patternId, const QString& code);
    Q_INVOKABLE void select(const QString& code);
    // The flag shows in the record only when true: "add ABC123 mine" against plain "add ABC123".
    Q_INVOKABLE void add(const QString& code, bool mine = false);
    Q_INVOKABLE void createCode();
    Q_INVOKABLE void remove(const QString& code);
    Q_INVOKABLE void setOpenAtLogin(bool on);
    // The lookups are const and leave no entry in calls, so a view may repeat them freely without
    // disturbing a test that compares the recorded operations.
    Q_INVOKABLE QVariantMap partner(const QString& code) const;
    Q_INVOKABLE QString displayName(const QString& code) const;
    Q_INVOKABLE QString inviteText(const QString& code) const;

signals:
    // One signal serves every notifying property and does not say which one changed, so a single
    // emit makes views read all of them again.
    void changed();
    void heartbeatsReceived(const QString& code, const QString& text);

private:
    // Not a published property: views reach it through partner(), which gives the bare meta
    // without the nesting used in presence.
    QMap<QString, QVariantMap> partners_;
};

} // namespace thrumlet
