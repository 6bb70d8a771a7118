// SPDX-License-Identifier: MIT
#include "main/backend_command.h"

#include "relay/backend_probe.h"
#include "relay/console.h"
#include "relay/log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace thrumlet {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto probeTimeout = 10s;

// Up to 12 characters only the length is shown, since the first 6 and last 4 would reveal nearly
// all of so short a key. A key of 40 characters shows those 10 and "(40 characters)".
QString shortenedKey(const QString& key) {
    if (key.size() <= 12)
        return u"(%1 characters)"_s.arg(key.size());
    return key.left(6) + u"…"_s + key.right(4) + u" (%1 characters)"_s.arg(key.size());
}

} // namespace

BackendRequest parseBackendArguments(const QStringList& arguments, const BackendSettings& inUse) {
    if (arguments.isEmpty())
        return BackendShow{};
    // Starting from the settings in use keeps the current key when only a URL is given. The CA
    // file is not carried over: without "--ca" the new settings have none.
    BackendChange change{inUse};
    change.settings.caFile.clear();
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--ca") {
            if (i + 1 >= arguments.size())
                return BackendMistake{u"--ca needs a file of PEM certificates"_s};
            // ++i consumes the file name, so that the loop does not take it for the URL or key.
            // The path is made absolute because it is saved and later runs may start in another
            // directory.
            const QString file = QFileInfo(arguments[++i]).absoluteFilePath();
            // Reading the file now reports a bad one before anything is tried or saved.
            if (QString problem; !readCaFile(file, &problem))
                return BackendMistake{problem};
            change.settings.caFile = file;
        } else if (arguments[i].startsWith(u"--")) {
            // A mistyped option ends here and is not taken for a URL or a key.
            return BackendMistake{u"unknown option %1"_s.arg(arguments[i])};
        } else {
            positional.append(arguments[i]);
        }
    }
    if (positional.isEmpty() || positional.size() > 2)
        return BackendMistake{u"usage: thrumlet --backend URL [KEY] [--ca FILE]"_s};
    QString url = positional[0];
    // Removes all trailing slashes: "host//" becomes "host".
    while (url.endsWith(u'/'))
        url.chop(1);
    change.settings.supabaseURL = url;
    if (positional.size() == 2)
        change.settings.supabaseKey = positional[1];
    // Saved as lines of their own: "abc\nurl=…" would come back as another server.
    if (hasControlCharacter(change.settings.supabaseURL) ||
        hasControlCharacter(change.settings.supabaseKey))
        return BackendMistake{QCoreApplication::translate(
            "thrumlet",
            "the URL and the key may not hold line breaks or other control characters")};
    return change;
}

QStringList describeBackend(const BackendSettings& settings, const QString& source) {
    QStringList lines{u"url=%1"_s.arg(settings.supabaseURL),
                      u"key=%1"_s.arg(shortenedKey(settings.supabaseKey))};
    if (!settings.caFile.isEmpty())
        lines.append(u"ca=%1"_s.arg(settings.caFile));
    lines.append(u"(%1)"_s.arg(source));
    return lines;
}

int runBackendCommand(const QStringList& arguments, const QString& path) {
    // Line buffering shows each line at once even when the output goes into a pipe. It has to be
    // set before anything is written to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList problems;
    // Problems are collected first, because the source named by "--backend" alone also depends on
    // whether there were any.
    const BackendSettings inUse = BackendSettings::load(
        path, BackendSettings::defaults(), [&](const QString& line) { problems.append(line); });
    for (const QString& problem : problems)
        qCWarning(relayLog).noquote() << problem;
    const BackendRequest request = parseBackendArguments(arguments, inUse);
    if (const auto* mistake = std::get_if<BackendMistake>(&request)) {
        printLine(u"Not saved: "_s + mistake->problem);
        return 2;
    }
    if (std::holds_alternative<BackendShow>(request)) {
        // The file is named as the source only when it exists and loaded without a problem.
        const bool fromFile = QFileInfo::exists(path) && problems.isEmpty();
        for (const QString& line :
             describeBackend(inUse, fromFile ? u"from "_s + path : u"built in"_s))
            printLine(line);
        return 0;
    }
    const BackendSettings wanted = std::get<BackendChange>(request).settings;
    printLine(u"Trying %1 …"_s.arg(wanted.supabaseURL));
    // 0 once saved, 1 when the probe or the write fails, 2 when the request itself is refused, as
    // for a mistake in the arguments.
    int status = 1;
    // The callback captures locals by reference, status among them; they stay valid because this
    // function does not return before exec does. Settings are written only after the probe found
    // them usable, so a failed try leaves the file as it was.
    const auto probe = probeBackend(wanted, probeTimeout, [&](const BackendProbeResult& result) {
        if (result.outcome != BackendProbeResult::Outcome::usable) {
            printLine(u"Not saved: "_s + result.detail);
            status = result.outcome == BackendProbeResult::Outcome::notAllowed ? 2 : 1;
        } else if (QString problem; !BackendSettings::save(path, wanted, &problem)) {
            printLine(u"Not saved: cannot write %1 (%2)"_s.arg(path, problem));
        } else {
            printLine(
                u"Saved to %1. From Thrumlet's next start, new codes and everyone paired "
                "by code meet on this backend (people who joined through a link keep "
                "theirs): quit a running Thrumlet from its window and start it again."_s.arg(path));
            status = 0;
        }
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}

} // namespace thrumlet
