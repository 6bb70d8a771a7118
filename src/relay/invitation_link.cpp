// SPDX-License-Identifier: MIT
#include "relay/invitation_link.h"

#include "wire_limits.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Builds the two kinds of invitation link and takes either apart again. parseInvitationLink bounds
// the text and picks parseAppLink or parseWebLink by scheme; both put code, backend and key
// through the same checkers, and the first refusal met ends the parse. Paths and queries are split
// while still percent-encoded, so an escaped '/' or '&' inside a value is not taken for a
// separator. Nothing is kept from one call to the next.
const QString appScheme = u"thrumlet"_s;
const QString joinWord = u"join"_s;
const QString backendField = u"backend"_s;
const QString keyField = u"key"_s;

// Escapes all but letters, digits, '-', '.', '_' and '~': a key "a+b=" travels as "a%2Bb%3D" and
// cannot break up the query.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toLatin1());
}

// Publishable keys are JWTs or base64 text; nothing else rides in this field.
bool isKeyText(const QString& key) {
    static const QRegularExpression keyCharacters(u"^[A-Za-z0-9._~+/=-]+$"_s);
    return !key.isEmpty() && keyCharacters.match(key).hasMatch();
}

std::variant<QString, LinkRefusal> checkedCode(const QString& segment) {
    // Upper-casing comes before counting because it can lengthen the text: "stra%C3%9Fe" decodes
    // to six letters but becomes "STRASSE", seven.
    const QString code = decoded(segment).toUpper();
    // Counted in code points, so a letter outside the 16-bit range counts once, not as two
    // surrogates.
    const QList<uint> points = code.toUcs4();
    if (points.size() > maximumCodeLength)
        return LinkRefusal::tooLong;
    if (points.size() < minimumCodeLength)
        return LinkRefusal::badCode;
    // Letters and digits of every script pass. An escaped "%2F" has become '/' by now and is
    // refused here.
    for (const uint point : points)
        if (!QChar::isLetterOrNumber(char32_t(point)))
            return LinkRefusal::badCode;
    return code;
}

std::variant<QString, LinkRefusal> checkedBackend(QString text) {
    if (text.size() > maximumLinkBackendLength)
        return LinkRefusal::tooLong;
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty())
        return LinkRefusal::badBackend;
    // hasQuery and hasFragment are true even for a lone '?' or '#', so those are refused as well.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return LinkRefusal::unknownField;
    // QUrl lower-cases the scheme it reports, so the text is tested too: what is returned starts
    // with the exact prefix webJoinLink looks for.
    if (url.scheme() == u"https" && text.startsWith(u"https://"))
        return text;
    if (url.scheme() == u"http" && text.startsWith(u"http://"))
        return isLoopbackHost(url.host()) ? std::variant<QString, LinkRefusal>(text)
                                          : LinkRefusal::insecureBackend;
    // Any other scheme ends here as well, not only plain http to another computer.
    return LinkRefusal::insecureBackend;
}

std::optional<LinkRefusal> checkedKey(const QString& key) {
    if (key.size() > maximumLinkKeyLength)
        return LinkRefusal::tooLong;
    // An empty key fails this test, which is how an app link without a key field gets badKey.
    if (!isKeyText(key))
        return LinkRefusal::badKey;
    return std::nullopt;
}

// The fields of the query, each at most once and none but `allowed`.
std::variant<QMap<QString, QString>, LinkRefusal> fieldsOf(const QUrl& url,
                                                           const QStringList& allowed) {
    QMap<QString, QString> fields;
    const QUrlQuery query(url);
    // Values come out decoded: "%2B" becomes '+', and a literal '+' stays '+', not a space.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // A repeated name is refused rather than letting the first or last value win. A missing
        // name is no error here; the callers deal with it.
        if (!allowed.contains(name) || fields.contains(name))
            return LinkRefusal::unknownField;
        fields.insert(name, value);
    }
    return fields;
}

std::variant<InvitationLink, LinkRefusal> parseAppLink(const QUrl& url) {
    // "/AB12" splits into an empty segment and "AB12". A trailing slash would add a third segment,
    // and the link would be refused.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    if (url.host() != joinWord || segments.size() != 2 || !segments[0].isEmpty())
        return LinkRefusal::notALink;
    // The host is only the word "join" here, so a port has no meaning; port() is -1 when there is
    // none.
    if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
        return LinkRefusal::unknownField;
    const auto code = checkedCode(segments[1]);
    if (const auto* refusal = std::get_if<LinkRefusal>(&code))
        return *refusal;
    const auto fields = fieldsOf(url, {backendField, keyField});
    if (const auto* refusal = std::get_if<LinkRefusal>(&fields))
        return *refusal;
    const QMap<QString, QString>& values = std::get<QMap<QString, QString>>(fields);
    // A missing backend field reads as an empty string, which checkedBackend answers with
    // badBackend.
    const auto backend = checkedBackend(values.value(backendField));
    if (const auto* refusal = std::get_if<LinkRefusal>(&backend))
        return *refusal;
    const QString key = values.value(keyField);
    if (const auto refusal = checkedKey(key))
        return *refusal;
    return InvitationLink{std::get<QString>(code), {std::get<QString>(backend), key}};
}

std::variant<InvitationLink, LinkRefusal> parseWebLink(const QUrl& url) {
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    // "/base/join/AB12" gives "", "base", "join", "AB12". Three segments is the least, for a
    // server without a base path.
    if (segments.size() < 3 || segments[segments.size() - 2] != joinWord)
        return LinkRefusal::notALink;
    // A port is allowed here, unlike in an app link, because it belongs to the backend's address.
    if (!url.userInfo().isEmpty() || url.hasFragment())
        return LinkRefusal::unknownField;
    const auto code = checkedCode(segments.takeLast());
    if (const auto* refusal = std::get_if<LinkRefusal>(&code))
        return *refusal;
    // With code and join word gone, the remaining segments are the server's base path: "/base", or
    // nothing for a plain "/join/AB12".
    segments.removeLast();
    QUrl base = url;
    // A null string removes the query altogether; an empty one would leave a lone '?', which
    // checkedBackend refuses.
    base.setQuery(QString());
    // The segments are still escaped. setPath's default mode would escape them again, turning
    // "%20" into "%2520".
    base.setPath(segments.join(u'/'), QUrl::StrictMode);
    const auto backend = checkedBackend(base.toString(QUrl::FullyEncoded));
    if (const auto* refusal = std::get_if<LinkRefusal>(&backend))
        return *refusal;
    // The link's own address is the backend, so a backend field is refused as unknown.
    const auto fields = fieldsOf(url, {keyField});
    if (const auto* refusal = std::get_if<LinkRefusal>(&fields))
        return *refusal;
    const QMap<QString, QString>& values = std::get<QMap<QString, QString>>(fields);
    // The built-in key stands in only when the field is absent; "?key=" is present but empty and
    // ends as badKey.
    const QString key = values.value(keyField, BackendSettings::defaults().supabaseKey);
    if (const auto refusal = checkedKey(key))
        return *refusal;
    return InvitationLink{std::get<QString>(code), {std::get<QString>(backend), key}};
}

} // namespace

// Writes the key even when it is the built-in one, because parseAppLink has no default to fall
// back on.
QString appJoinLink(const QString& code, const BackendSettings& backend) {
    return appScheme + u"://"_s + joinWord + u'/' + encoded(code) + u'?' + backendField + u'=' +
           encoded(backend.supabaseURL) + u'&' + keyField + u'=' + encoded(backend.supabaseKey);
}

std::optional<QString> webJoinLink(const QString& code, const BackendSettings& backend) {
    if (!backend.supabaseURL.startsWith(u"https://"))
        return std::nullopt;
    // The backend goes in unescaped because it is the start of the link itself, not a value inside
    // it.
    QString link = backend.supabaseURL + u'/' + joinWord + u'/' + encoded(code);
    if (backend.supabaseKey != BackendSettings::defaults().supabaseKey)
        link += u'?' + keyField + u'=' + encoded(backend.supabaseKey);
    return link;
}

// Looser than parseInvitationLink: any scheme counts, so true does not mean the link will parse.
bool looksLikeLink(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.contains(u"://"_s) || trimmed.startsWith(appScheme + u':', Qt::CaseInsensitive);
}

std::variant<InvitationLink, LinkRefusal> parseInvitationLink(const QString& text) {
    const QString trimmed = text.trimmed();
    // Measured after trimming and before QUrl parses anything, so surrounding spaces do not count
    // towards the limit.
    if (trimmed.size() > maximumLinkLength)
        return LinkRefusal::tooLong;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return LinkRefusal::notALink;
    if (url.scheme() == appScheme)
        return parseAppLink(url);
    // Plain http gets through here because a server on this computer may use it; checkedBackend
    // refuses it for other hosts.
    if (url.scheme() == u"https" || url.scheme() == u"http")
        return parseWebLink(url);
    return LinkRefusal::notALink;
}

QString linkRefusalText(LinkRefusal refusal) {
    switch (refusal) {
    case LinkRefusal::notALink:
        return QCoreApplication::translate("InvitationLink",
                                           "This is not a Thrumlet invitation link.");
    case LinkRefusal::tooLong:
        return QCoreApplication::translate("InvitationLink",
                                           "This link is too long to be a Thrumlet invitation.");
    case LinkRefusal::badCode:
        return QCoreApplication::translate("InvitationLink",
                                           "The link holds no usable pairing code.");
    case LinkRefusal::insecureBackend:
        return QCoreApplication::translate(
            "InvitationLink",
            "The link's server does not use https://, so Thrumlet will not connect to it.");
    case LinkRefusal::badBackend:
        return QCoreApplication::translate("InvitationLink", "The link names no usable server.");
    case LinkRefusal::badKey:
        return QCoreApplication::translate("InvitationLink",
                                           "The link's server key is missing or malformed.");
    case LinkRefusal::unknownField:
        return QCoreApplication::translate(
            "InvitationLink",
            "The link holds something Thrumlet invitations never carry, so it was not used.");
    }
    // Reached only by a value outside the enumeration; each named refusal returns above.
    return {};
}

} // namespace thrumlet
