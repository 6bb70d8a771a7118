// SPDX-License-Identifier: MIT
#include "relay/invitation_link.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// The address has a path, so links must keep more than the host, and the key contains +, / and =,
// which have to be escaped in a query: they become %2B, %2F and %3D.
const BackendSettings meetingPlace{u"https://meet.example.org/thrumlet"_s, u"pk.abc-1_2+3/4="_s};

// Reduces the parser's variant to the refusal alone; nullopt means the link was accepted, so an
// accepted link in the table below shows up as a mismatch.
std::optional<LinkRefusal> refusalOf(const QString& link) {
    const auto parsed = parseInvitationLink(link);
    if (const auto* refusal = std::get_if<LinkRefusal>(&parsed))
        return *refusal;
    return std::nullopt;
}

} // namespace

// The app's link names the backend in a query field, while the web link is itself an address on
// the backend: what stands before /join/ is the backend, path included. Both must parse to the
// same code, address and key.
TEST(InvitationLinkTest, BothLinksCarryTheCodeAndTheBackendBack) {
    const QString app = appJoinLink(u"K7PQ2M"_s, meetingPlace);
    EXPECT_EQ(app, u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fmeet.example.org%2Fthrumlet"
                   "&key=pk.abc-1_2%2B3%2F4%3D"_s);
    EXPECT_EQ(webJoinLink(u"K7PQ2M"_s, meetingPlace),
              u"https://meet.example.org/thrumlet/join/K7PQ2M?key=pk.abc-1_2%2B3%2F4%3D"_s);
    // The last link is the app's with spaces and a line break around it, as a pasted one may have;
    // the parser trims them.
    for (const QString& link :
         {app, *webJoinLink(u"K7PQ2M"_s, meetingPlace), u"  "_s + app + u"\n"_s}) {
        const auto parsed = parseInvitationLink(link);
        // Stops here on a refusal, because std::get would throw for the other alternative.
        ASSERT_TRUE(std::holds_alternative<InvitationLink>(parsed)) << link.toStdString();
        const InvitationLink& invitation = std::get<InvitationLink>(parsed);
        EXPECT_EQ(invitation.code, u"K7PQ2M"_s);
        EXPECT_EQ(invitation.backend.supabaseURL, meetingPlace.supabaseURL);
        EXPECT_EQ(invitation.backend.supabaseKey, meetingPlace.supabaseKey);
        // A link cannot choose a certificate file; the table of refusals below covers one that
        // tries.
        EXPECT_TRUE(invitation.backend.caFile.isEmpty());
    }
}

// A web link without a key stands for the built-in key: webJoinLink leaves that key out and the
// parser puts it back. Both sides must use the same default, or an invitation made by one build
// would be read with a different key by another.
TEST(InvitationLinkTest, TheBuiltInKeyStaysOutOfTheWebLink) {
    const BackendSettings builtInKey{u"https://meet.example.org"_s,
                                     BackendSettings::defaults().supabaseKey};
    EXPECT_EQ(webJoinLink(u"K7PQ2M"_s, builtInKey), u"https://meet.example.org/join/K7PQ2M"_s);
    const auto parsed = parseInvitationLink(u"https://meet.example.org/join/K7PQ2M"_s);
    ASSERT_TRUE(std::holds_alternative<InvitationLink>(parsed));
    EXPECT_EQ(std::get<InvitationLink>(parsed).backend.supabaseKey, builtInKey.supabaseKey);

    // Only an https backend has a page of its own to open.
    EXPECT_FALSE(webJoinLink(u"K7PQ2M"_s, {u"http://127.0.0.1:54321"_s, u"k"_s}));
}

TEST(InvitationLinkTest, CodesAndLoopbackServersAsTheAppMakesThem) {
    // The code comes back in upper case however it was typed, and plain http passes because the
    // backend is a loopback address.
    const auto lower = parseInvitationLink(
        u"thrumlet://join/k7pq2m?backend=http%3A%2F%2F127.0.0.1%3A54321&key=k"_s);
    ASSERT_TRUE(std::holds_alternative<InvitationLink>(lower));
    EXPECT_EQ(std::get<InvitationLink>(lower).code, u"K7PQ2M"_s);
    EXPECT_EQ(std::get<InvitationLink>(lower).backend.supabaseURL, u"http://127.0.0.1:54321"_s);

    // A typed code may hold any letters; the link keeps them through percent-encoding.
    const QString accented = appJoinLink(u"ÉTÉ2026"_s, meetingPlace);
    // Parsing the link just built checks writer and reader against each other, so the non-ASCII
    // letters must survive both steps.
    const auto parsed = parseInvitationLink(accented);
    ASSERT_TRUE(std::holds_alternative<InvitationLink>(parsed)) << accented.toStdString();
    EXPECT_EQ(std::get<InvitationLink>(parsed).code, u"ÉTÉ2026"_s);
}

// Checks which reason is given and not only that a link is refused, so the order of the parser's
// checks matters wherever a link breaks more than one rule.
TEST(InvitationLinkTest, RefusesLinksWithTheirReason) {
    // In a link of little more than a hundred characters, this code is already tooLong, so the
    // code has a limit of its own.
    const QString longCode(65, u'A');
    const QString longHost = u"https://"_s + QString(520, u'a') + u".org"_s;
    const QString longKey(1025, u'k');
    // A valid key, so links ending in it are refused for something that stands before it.
    const QString key = u"&key=k"_s;
    // A wrong action, an extra path segment or a web address without /join/ is notALink, while an
    // escaped slash stays inside the code and makes it badCode. An escaped space is badCode too,
    // although plain spaces around a link are trimmed. The app's link must bring its own key; a
    // web link may omit it. ws is refused even for loopback. unknownField also covers a repeated
    // key, a port or fragment, and user details or a query within the backend address.
    const struct {
        QString link;
        LinkRefusal reason;
    } cases[] = {
        {u"K7PQ2M"_s, LinkRefusal::notALink},
        {u"ftp://meet.example.org/join/K7PQ2M"_s, LinkRefusal::notALink},
        {u"file:///etc/passwd"_s, LinkRefusal::notALink},
        {u"javascript:alert(1)"_s, LinkRefusal::notALink},
        {u"thrumlet://open/K7PQ2M?backend=https%3A%2F%2Fa.org"_s + key, LinkRefusal::notALink},
        {u"thrumlet://join/K7/PQ2M?backend=https%3A%2F%2Fa.org"_s + key, LinkRefusal::notALink},
        {u"https://meet.example.org/K7PQ2M"_s, LinkRefusal::notALink},
        {u"thrumlet://join/?backend=https%3A%2F%2Fa.org"_s + key, LinkRefusal::badCode},
        {u"thrumlet://join/K7PQ?backend=https%3A%2F%2Fa.org"_s + key, LinkRefusal::badCode},
        {u"thrumlet://join/K7PQ2M%20?backend=https%3A%2F%2Fa.org"_s + key, LinkRefusal::badCode},
        {u"https://a.org/join/K7PQ2M%2F..%2F..%2Fx"_s, LinkRefusal::badCode},
        {u"thrumlet://join/"_s + longCode + u"?backend=https%3A%2F%2Fa.org"_s + key,
         LinkRefusal::tooLong},
        {u"thrumlet://join/K7PQ2M?key=k"_s, LinkRefusal::badBackend},
        {u"thrumlet://join/K7PQ2M?backend=http%3A%2F%2Fmeet.example.org"_s + key,
         LinkRefusal::insecureBackend},
        {u"http://meet.example.org/join/K7PQ2M"_s, LinkRefusal::insecureBackend},
        {u"http://192.168.1.2:54321/join/K7PQ2M"_s, LinkRefusal::insecureBackend},
        {u"thrumlet://join/K7PQ2M?backend=ws%3A%2F%2F127.0.0.1"_s + key,
         LinkRefusal::insecureBackend},
        {u"thrumlet://join/K7PQ2M?backend=file%3A%2F%2F%2Fetc%2Fpasswd"_s + key,
         LinkRefusal::badBackend},
        {u"thrumlet://join/K7PQ2M?backend="_s +
             QString::fromLatin1(QUrl::toPercentEncoding(longHost)) + key,
         LinkRefusal::tooLong},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org"_s, LinkRefusal::badKey},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key="_s, LinkRefusal::badKey},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=a%20b"_s, LinkRefusal::badKey},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key="_s + longKey,
         LinkRefusal::tooLong},
        {u"https://a.org/join/K7PQ2M?key=%3Cscript%3E"_s, LinkRefusal::badKey},
        // Nothing may name a file, turn checks off or sneak in beside the fields.
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k&ca=%2Ftmp%2Fevil.pem"_s,
         LinkRefusal::unknownField},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k&insecure=1"_s,
         LinkRefusal::unknownField},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k&key=j"_s,
         LinkRefusal::unknownField},
        {u"https://a.org/join/K7PQ2M?ca=..%2F..%2Fetc%2Fssl%2Fkey.pem"_s,
         LinkRefusal::unknownField},
        {u"https://a.org/join/K7PQ2M?backend=https%3A%2F%2Fb.org"_s, LinkRefusal::unknownField},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fuser%3Apw%40a.org"_s + key,
         LinkRefusal::unknownField},
        {u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org%3Fx%3D1"_s + key,
         LinkRefusal::unknownField},
        {u"https://user@a.org/join/K7PQ2M"_s, LinkRefusal::unknownField},
        {u"https://a.org/join/K7PQ2M#fragment"_s, LinkRefusal::unknownField},
        {u"thrumlet://join:99/K7PQ2M?backend=https%3A%2F%2Fa.org"_s + key,
         LinkRefusal::unknownField},
        {u"https://a.org/join/"_s + QString(2100, u'A'), LinkRefusal::tooLong},
    };
    for (const auto& [link, reason] : cases) {
        // The link is cut to 120 characters in the failure message, because some of these run to
        // over a thousand.
        EXPECT_EQ(refusalOf(link), reason) << link.left(120).toStdString();
        // Each reason met in the table must have a text to show to the user.
        EXPECT_FALSE(linkRefusalText(reason).isEmpty());
    }
}

// Only tells which way typed text should be handled; it does not promise that the link parses.
// Leading spaces and the case of the scheme do not matter, and "THRUMLET:join" counts even without
// slashes. Codes typed with spaces or hyphens must not be taken for links.
TEST(InvitationLinkTest, TellsLinksFromBareCodes) {
    EXPECT_TRUE(looksLikeLink(u" thrumlet://join/K7PQ2M"_s));
    EXPECT_TRUE(looksLikeLink(u"https://a.org/join/K7PQ2M"_s));
    EXPECT_TRUE(looksLikeLink(u"THRUMLET:join"_s));
    EXPECT_FALSE(looksLikeLink(u"k7-pq 2m"_s));
    EXPECT_FALSE(looksLikeLink(u"K7PQ2M"_s));
}
