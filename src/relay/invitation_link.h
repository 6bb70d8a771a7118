// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QString>
#include <optional>
#include <variant>

namespace thrumlet {

// What an invitation link holds: a pairing code and the backend it lives on. A link never
// names a CA file: the caFile of `backend` is always empty.
struct InvitationLink {
    QString code;
    BackendSettings backend;
};

// Why a link was refused; each has its own words (linkRefusalText).
enum class LinkRefusal {
    notALink,        // not a thrumlet: or web join link at all
    tooLong,         // the link or one of its fields is longer than any link we make
    badCode,         // missing, too short or too long, or not letters and digits
    insecureBackend, // not https://, and not http:// on this computer
    badBackend,      // no usable base URL
    badKey,          // missing, or characters no key has
    unknownField,    // a parameter, a user name, a fragment: anything links do not carry
};

inline constexpr qsizetype maximumLinkLength = 2048;
inline constexpr qsizetype maximumLinkBackendLength = 512;
inline constexpr qsizetype maximumLinkKeyLength = 1024;

// thrumlet://join/CODE?backend=URL&key=KEY, the link that opens the app.
QString appJoinLink(const QString& code, const BackendSettings& backend);
// URL/join/CODE, the server's own page for someone without the app; the key rides along as
// ?key= only when it is not the built-in one. Nothing for a backend that is not https://.
std::optional<QString> webJoinLink(const QString& code, const BackendSettings& backend);

// Either link back into its parts, every field checked and bounded. Spaces around the link
// are ignored. A web link without a key means the built-in key.
std::variant<InvitationLink, LinkRefusal> parseInvitationLink(const QString& text);
// True when `text` is meant as a link rather than a bare code: it has a scheme.
bool looksLikeLink(const QString& text);

// The user's words for a refusal.
QString linkRefusalText(LinkRefusal refusal);

} // namespace thrumlet
