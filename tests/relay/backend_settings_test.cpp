// SPDX-License-Identifier: MIT
#include "relay/backend_settings.h"

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// These values differ from the ones in the test files, so each check can tell a setting that was
// read from one that fell back.
const BackendSettings fallback{u"https://default.example"_s, u"default-key"_s};

// Keeps the settings together with the lines reported while loading them, since most checks need
// both.
struct Loaded {
    BackendSettings settings;
    QStringList reports;
};

// Runs the text through a real file, so the tests cover reading as well as parsing. The directory
// is deleted on return, so the settings must hold by then all they need from the file.
Loaded loadText(const QByteArray& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"backend.conf"_s);
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes the buffered text; without it load could see an empty file.
    file.close();
    Loaded loaded;
    loaded.settings = BackendSettings::load(
        path, fallback, [&](const QString& line) { loaded.reports.append(line); });
    return loaded;
}

} // namespace

TEST(BackendSettings, BuildDefaultsAreTheLocalServer) {
    const BackendSettings defaults = BackendSettings::defaults();
    EXPECT_EQ(defaults.supabaseURL, u"http://127.0.0.1:54321"_s);
    // Only the key's length is checked, so a new default of another length has to be followed
    // here.
    EXPECT_EQ(defaults.supabaseKey.size(), 46);
}

TEST(BackendSettings, FileOverridesDefaults) {
    struct Case {
        const char* name;
        QByteArray text;
        QString url;
        QString key;
    };
    // Each setting is replaced on its own, and one that is not named keeps its fallback. Spaces
    // around a whole line are dropped, as is the CR of a CRLF ending. Trailing slashes are
    // removed, so "/sub//" becomes "/sub" and paths can be appended with a single slash. None of
    // these files is an error, not even the empty one.
    const Case cases[] = {
        {"both", "url=https://x.example\nkey=k1\n", u"https://x.example"_s, u"k1"_s},
        {"url only, comments and blank lines", "# mine\n\n   \nurl=http://localhost:9\n",
         u"http://localhost:9"_s, u"default-key"_s},
        {"key only, CRLF endings and spaces", "  key=k2 \r\n", u"https://default.example"_s,
         u"k2"_s},
        {"trailing slashes go", "url=https://x.example/sub//", u"https://x.example/sub"_s,
         u"default-key"_s},
        {"the last of repeated lines wins", "key=a\nkey=b", u"https://default.example"_s, u"b"_s},
        {"empty file", "", u"https://default.example"_s, u"default-key"_s},
    };
    for (const Case& c : cases) {
        const Loaded loaded = loadText(c.text);
        EXPECT_EQ(loaded.settings.supabaseURL, c.url) << c.name;
        EXPECT_EQ(loaded.settings.supabaseKey, c.key) << c.name;
        EXPECT_TRUE(loaded.reports.isEmpty()) << c.name;
    }
}

// One bad line discards the whole file: the first text has a valid url and key before "nonsense",
// and both still fall back. That way a key is not combined with an address it was not written for.
TEST(BackendSettings, GarbageLeavesDefaultsWithOneLine) {
    // Names are case-sensitive and the equals sign must follow directly, so "URL=" and "key =" are
    // both unknown lines.
    const QByteArray garbage[] = {
        "url=https://x.example\nkey=secret-value\nnonsense\n",
        "URL=https://x.example",
        "\xff\xfe\x00garbage",
        "key: k",
        "key = k",
    };
    for (const QByteArray& text : garbage) {
        const Loaded loaded = loadText(text);
        EXPECT_EQ(loaded.settings.supabaseURL, fallback.supabaseURL) << text.toStdString();
        EXPECT_EQ(loaded.settings.supabaseKey, fallback.supabaseKey) << text.toStdString();
        // Exactly one line per file, however much is wrong with it; the ASSERT also protects
        // first() below.
        ASSERT_EQ(loaded.reports.size(), 1) << text.toStdString();
        EXPECT_TRUE(loaded.reports.first().startsWith(u"backend.conf: "_s));
        // The report must not quote the key, since reports may be shown or logged.
        EXPECT_FALSE(loaded.reports.first().contains(u"secret-value"_s));
    }
}

TEST(BackendSettings, MissingFileIsSilentUnreadableIsReported) {
    QTemporaryDir dir;
    QStringList reports;
    const auto report = [&](const QString& line) { reports.append(line); };

    // No file is the ordinary state of an installation without settings of its own, so it is not
    // worth a report.
    BackendSettings settings =
        BackendSettings::load(dir.filePath(u"absent.conf"_s), fallback, report);
    EXPECT_EQ(settings.supabaseURL, fallback.supabaseURL);
    EXPECT_TRUE(reports.isEmpty());

    // A directory exists but cannot be read as a file.
    settings = BackendSettings::load(dir.path(), fallback, report);
    EXPECT_EQ(settings.supabaseKey, fallback.supabaseKey);
    // The list was still empty after the absent file, so this one line comes from the directory.
    EXPECT_EQ(reports.size(), 1);
}

TEST(BackendSettings, CaLineAddsItsCertificatesToTheSystemOnes) {
    QTemporaryDir dir;
    const QString caFile = dir.filePath(u"ca.pem"_s);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // The test needs a system store with at least one certificate and stops here on a machine
    // without any, before first() is called.
    ASSERT_FALSE(system.isEmpty());
    // Any certificate will do as the private CA here; the system store's first is at hand.
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(system.first().toPem());
    file.close();

    // The PEM file lies in this test's own directory and not in the one loadText deletes, so it
    // still exists when tlsConfiguration is called.
    const Loaded trusted = loadText("url=https://x.example\nca=" + caFile.toUtf8() + "\n");
    EXPECT_TRUE(trusted.reports.isEmpty());
    EXPECT_EQ(trusted.settings.caFile, caFile);
    // The certificate added is already in the system list, so the count grows by one only because
    // duplicates are not merged.
    EXPECT_EQ(trusted.settings.tlsConfiguration().caCertificates().size(), system.size() + 1);

    EXPECT_TRUE(loadText("").settings.tlsConfiguration().caCertificates().isEmpty())
        << "without ca=, Qt's own handling of the system store stays";
}

// Only one readable regular file of bounded size is read; anything else is one line and the
// system store as without ca=. Qt reads a path it cannot open as a file as a directory to
// walk, and a NUL made it walk from the root.
TEST(BackendSettings, ACaLineNamesOneBoundedFileOrNone) {
    QTemporaryDir dir;
    QFile large(dir.filePath(u"large.pem"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over the limit. The report expected below spells the limit out as 1024 KiB, so both
    // have to change together.
    large.write(QByteArray(maxCaFileBytes + 1, 'x'));
    large.close();
    QFile notPem(dir.filePath(u"not.pem"_s));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("no certificate here\n");
    notPem.close();
    struct Case {
        QByteArray path;
        QString report;
    };
    // Each path fails at a different check, or for a different reason, and the expected fragment
    // shows which one answered. The path with a NUL is built with an explicit length, because
    // QByteArray would otherwise stop at the NUL and the rest would never reach the parser.
    const Case cases[] = {
        {dir.filePath(u"absent.pem"_s).toUtf8(), u"is not a file"_s},
        {dir.path().toUtf8(), u"is not a file"_s},
        {QByteArray("/\0/etc/ssl/certs/ca.pem", 22), u"control character"_s},
        {large.fileName().toUtf8(), u"larger than 1024 KiB"_s},
        {notPem.fileName().toUtf8(), u"no PEM certificate"_s},
    };
    for (const Case& c : cases) {
        const Loaded loaded = loadText("url=https://x.example\nca=" + c.path + "\n");
        ASSERT_EQ(loaded.reports.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(loaded.reports.first().contains(c.report))
            << loaded.reports.first().toStdString();
        // A bad ca= line costs only the certificate file; the url on the line before it stays.
        // This differs from an unknown line, which discards the whole file.
        EXPECT_TRUE(loaded.settings.caFile.isEmpty());
        EXPECT_EQ(loaded.settings.supabaseURL, u"https://x.example"_s);
        EXPECT_TRUE(loaded.settings.tlsConfiguration().caCertificates().isEmpty());
    }
}

// A value that held a line break would come back as lines of its own.
TEST(BackendSettings, ValuesWithControlCharactersAreNotSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"backend.conf"_s);
    QString problem;
    // Written as it stands, this key would put a second url= line in the file, and since the last
    // of repeated lines wins, the next load would use other.example.
    EXPECT_FALSE(BackendSettings::save(
        path, {u"https://x.example"_s, u"abc\nurl=https://other.example"_s}, &problem));
    EXPECT_FALSE(problem.isEmpty());
    // The values are checked before anything is written, so a refusal leaves no file behind.
    EXPECT_FALSE(QFile::exists(path));
    // The same path works with a plain key, so the refusal above was about the value and not about
    // the directory.
    EXPECT_TRUE(BackendSettings::save(path, {u"https://x.example"_s, u"abc"_s}, &problem));
}

TEST(BackendSettings, UrlsOnlyForHttpsOrLoopbackHttp) {
    struct Case {
        QString base;
        std::optional<QString> websocket;
        std::optional<QString> rpc;
    };
    // https becomes wss and http becomes ws, and a path in the base is kept in front of the
    // endpoint. Plain http is accepted only for loopback: localhost in any case, ::1, and
    // addresses beginning with 127 such as 127.8.9.10. The host has to be judged as a whole, since
    // 127.0.0.1.example.com merely begins like a loopback address. A base without a host, or with
    // another scheme, gives no URL at all.
    const Case cases[] = {
        {u"https://abc.supabase.co"_s,
         u"wss://abc.supabase.co/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"https://abc.supabase.co/rest/v1/rpc/take_thumps"_s},
        {u"https://host.example/base"_s,
         u"wss://host.example/base/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"https://host.example/base/rest/v1/rpc/take_thumps"_s},
        {u"http://127.0.0.1:54321"_s,
         u"ws://127.0.0.1:54321/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"http://127.0.0.1:54321/rest/v1/rpc/take_thumps"_s},
        {u"http://127.8.9.10"_s, u"ws://127.8.9.10/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"http://127.8.9.10/rest/v1/rpc/take_thumps"_s},
        {u"http://LocalHost:1"_s,
         u"ws://localhost:1/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"http://localhost:1/rest/v1/rpc/take_thumps"_s},
        {u"http://[::1]:2"_s, u"ws://[::1]:2/realtime/v1/websocket?apikey=KEY_1&vsn=1.0.0"_s,
         u"http://[::1]:2/rest/v1/rpc/take_thumps"_s},
        {u"http://example.com"_s, std::nullopt, std::nullopt},
        {u"http://10.0.0.1"_s, std::nullopt, std::nullopt},
        {u"http://127.0.0.1.example.com"_s, std::nullopt, std::nullopt},
        {u"ftp://127.0.0.1"_s, std::nullopt, std::nullopt},
        {u"wss://abc.supabase.co"_s, std::nullopt, std::nullopt},
        {u"https://"_s, std::nullopt, std::nullopt},
        {u"not a url"_s, std::nullopt, std::nullopt},
        {u""_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const BackendSettings settings{c.base, u"KEY_1"_s};
        const auto websocket = settings.websocketURL();
        const auto rpc = settings.rpcURL(u"take_thumps"_s);
        // Presence is compared first, so a wrongly accepted or refused base fails with its name;
        // the conditions below then keep an absent URL from being dereferenced.
        EXPECT_EQ(websocket.has_value(), c.websocket.has_value()) << c.base.toStdString();
        EXPECT_EQ(rpc.has_value(), c.rpc.has_value()) << c.base.toStdString();
        if (websocket && c.websocket) {
            EXPECT_EQ(websocket->toString(), *c.websocket);
        }
        if (rpc && c.rpc) {
            EXPECT_EQ(rpc->toString(), *c.rpc);
        }
    }
}

TEST(BackendSettings, KeyCannotAlterTheWebsocketQuery) {
    // Unescaped, this key would end at the ampersand, add a second vsn and turn the rest of the
    // query into a fragment. Escaped, all of it stays inside apikey.
    const BackendSettings settings{u"https://abc.supabase.co"_s, u"k&vsn=2.0.0#x"_s};
    const auto url = settings.websocketURL();
    ASSERT_TRUE(url);
    // FullyEncoded compares the text with its percent escapes in place, which is what this test is
    // about.
    EXPECT_EQ(
        url->toString(QUrl::FullyEncoded),
        u"wss://abc.supabase.co/realtime/v1/websocket?apikey=k%26vsn%3D2.0.0%23x&vsn=1.0.0"_s);
}
