// SPDX-License-Identifier: MIT
#include "shell/updater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QStringList>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Asks a release feed for the newest version and reports the answer through onChecked. The timer
// and the user both go through check(), which keeps to one request at a time; finish() then parses
// the reply, compares versions and fills in an UpdateCheck. Its outcome starts as Failed, so only
// a readable feed changes it. Parsing and comparing are free functions that need no network.
std::optional<Release> parseReleaseFeed(const QByteArray& body) {
    // Broken JSON, or JSON that is not an object, yields an empty object here, and so fails the
    // test for an empty version below.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString version = object.value(u"version"_s).toString().trimmed();
    const QUrl page(object.value(u"url"_s).toString(), QUrl::StrictMode);
    if (version.isEmpty() || !page.isValid() || page.host().isEmpty())
        return std::nullopt;
    if (page.scheme() != u"https"_s && page.scheme() != u"http"_s)
        return std::nullopt;
    return Release{version, page};
}

// The last acceptable line wins; an unacceptable one is skipped and leaves the earlier choice in
// place.
QUrl releaseFeedSetting(const QByteArray& settings, const QUrl& builtIn) {
    QUrl feed = builtIn;
    for (const QByteArray& rawLine : settings.split('\n')) {
        // Trimming also removes the carriage return of a Windows line ending.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (!line.startsWith(u"feed="_s))
            continue;
        // 5 is the length of "feed=".
        const QUrl candidate(line.mid(5).trimmed(), QUrl::StrictMode);
        if (candidate.isValid() && !candidate.host().isEmpty() &&
            (candidate.scheme() == u"https"_s || candidate.scheme() == u"http"_s))
            feed = candidate;
    }
    return feed;
}

// For "v1.10" and "1.9" the first parts are equal, then "10" has more digits than "9", so the
// result is 1.
int compareVersions(const QString& a, const QString& b) {
    const auto parts = [](const QString& version) {
        QString text = version.trimmed();
        if (text.startsWith(u'v') || text.startsWith(u'V'))
            text.remove(0, 1);
        return text.split(u'.');
    };
    // A part as its digits without leading zeros, compared by length and then digit by digit,
    // so that a part of any length compares exactly; a part that is not a number counts as 0.
    const auto number = [](const QStringList& all, qsizetype i) {
        // The empty string stands for zero, so "1.2" equals "1.2.0".
        if (i >= all.size())
            return QString();
        const QString& part = all[i];
        // A part such as "0-beta" is not all digits and becomes zero too.
        if (part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return QString();
        qsizetype zeros = 0;
        while (zeros < part.size() && part[zeros] == u'0')
            ++zeros;
        return part.mid(zeros);
    };
    const QStringList left = parts(a);
    const QStringList right = parts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = number(left, i);
        const QString r = number(right, i);
        // Without leading zeros, the number with more digits is the larger one.
        if (l.size() != r.size())
            return l.size() < r.size() ? -1 : 1;
        // At equal length, the order of the characters is the order of the numbers.
        if (const int order = l.compare(r); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

Updater::Updater(QUrl feed, QString currentVersion, Timings timings, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), currentVersion_(std::move(currentVersion)),
      timings_(timings) {
    // The timer repeats, but runs only once start() is called.
    schedule_.setInterval(timings_.interval);
    connect(&schedule_, &QTimer::timeout, this, [this] { check(false); });
}

void Updater::start() {
    schedule_.start();
    check(false);
}

void Updater::check(bool userInitiated) {
    // reply_ is non-null exactly while a request is under way.
    if (reply_) {
        // The check under way answers the user too.
        waitingUserInitiated_ = waitingUserInitiated_ || userInitiated;
        return;
    }
    waitingUserInitiated_ = userInitiated;
    QNetworkRequest request(feed_);
    // Aborts the request when no data moves for this long; finish() sees that as a cancelled
    // operation.
    request.setTransferTimeout(int(timings_.timeout.count()));
    // Follows redirects, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_.get(request);
    QNetworkReply* reply = reply_;
    // The flag is read when the reply finishes, not now, so a user who asks during a scheduled
    // check still counts.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply] { finish(reply, waitingUserInitiated_); });
}

void Updater::finish(QNetworkReply* reply, bool userInitiated) {
    // Deleted later because this runs inside the reply's own signal and the reply is still read
    // below.
    reply->deleteLater();
    // Cleared before onChecked runs, so that the callback can start another check.
    reply_ = nullptr;
    UpdateCheck result;
    result.userInitiated = userInitiated;
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        result.message =
            tr("Couldn't check for updates: the release server did not answer in time.");
    } else if (reply->error() != QNetworkReply::NoError) {
        result.message = tr("Couldn't check for updates: %1").arg(reply->errorString());
    } else if (const auto release = parseReleaseFeed(reply->readAll())) {
        result.release = release;
        // A feed that names an older version than the running one also counts as up to date.
        if (compareVersions(release->version, currentVersion_) > 0) {
            result.outcome = UpdateCheck::Outcome::Newer;
            result.message =
                tr("Thrumlet %1 is available. You have %2.").arg(release->version, currentVersion_);
        } else {
            result.outcome = UpdateCheck::Outcome::UpToDate;
            result.message =
                tr("You're up to date: Thrumlet %1 is the newest version.").arg(currentVersion_);
        }
    } else {
        result.message = tr("Couldn't check for updates: the release feed could not be read.");
    }
    // With no callback set, the result is dropped.
    if (onChecked)
        onChecked(result);
}

} // namespace thrumlet
