// SPDX-License-Identifier: MIT
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace thrumlet {

// What the release feed says: the newest version and the page to get it from.
struct Release {
    QString version;
    QUrl page;
};

// The feed is a JSON object {"version": "1.2.0", "url": "https://…"}; the page must be an
// http or https address, since it is handed to the browser.
std::optional<Release> parseReleaseFeed(const QByteArray& body);

// The feed address: the build's default unless the settings text (the content of
// $XDG_CONFIG_HOME/thrumlet/updates.conf) has a line "feed=" with an http or https URL.
QUrl releaseFeedSetting(const QByteArray& settings, const QUrl& builtIn);

// Compares dotted version numbers part by part ("1.10" is newer than "1.9"); missing parts
// count as 0. Negative, zero or positive like a three-way comparison.
int compareVersions(const QString& a, const QString& b);

struct UpdateCheck {
    enum class Outcome { Newer, UpToDate, Failed };
    Outcome outcome = Outcome::Failed;
    bool userInitiated = false;
    // The newest release when the feed could be read.
    std::optional<Release> release;
    // A sentence for the user.
    QString message;
};

// Checks a release feed at start, then once a day, and whenever the user asks. It never
// downloads or runs anything: it only says whether a newer version exists and where.
class Updater : public QObject {
    Q_OBJECT

public:
    struct Timings {
        std::chrono::milliseconds timeout{15000};
        std::chrono::milliseconds interval{24 * 60 * 60 * 1000};
    };

    Updater(QUrl feed, QString currentVersion, Timings timings, QObject* parent = nullptr);
    Updater(QUrl feed, QString currentVersion, QObject* parent = nullptr)
        : Updater(std::move(feed), std::move(currentVersion), Timings{}, parent) {}

    std::function<void(const UpdateCheck&)> onChecked;

    // A first check now and the daily schedule.
    void start();
    void check(bool userInitiated);

private:
    void finish(QNetworkReply* reply, bool userInitiated);

    QUrl feed_;
    QString currentVersion_;
    Timings timings_;
    QNetworkAccessManager network_;
    QTimer schedule_;
    QNetworkReply* reply_ = nullptr;
    bool waitingUserInitiated_ = false;
};

} // namespace thrumlet
