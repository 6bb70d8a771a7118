// SPDX-License-Identifier: MIT
#pragma once
// The names under which the freedesktop desktop portal serves every interface the app uses.
#include <QString>

namespace thrumlet::desktopPortal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace thrumlet::desktopPortal
