// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "shell/appearance.h"
#include "shell/look_colours.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace thrumlet;

namespace {

// The test keeps a reference to this object after ownership has moved, so it can change the answer
// later. An empty optional means that the desktop states no scheme.
struct StatedScheme final : ColorSchemePreference {
    std::optional<bool> dark;
    std::optional<bool> prefersDark() const override { return dark; }
};

} // namespace

TEST(DesktopAppearance, TheDesktopsStatedSchemeWinsOverThePalette) {
    ensureApp();
    auto owned = std::make_unique<StatedScheme>();
    StatedScheme& scheme = *owned;
    // The opposite of the palette's answer, so the check below cannot pass by falling back to the
    // palette.
    scheme.dark = !look::desktopIsDark();
    DesktopAppearance appearance(std::move(owned));
    EXPECT_EQ(appearance.dark(), !look::desktopIsDark());

    QSignalSpy changed(&appearance, &DesktopAppearance::changed);
    scheme.dark = std::nullopt;
    // Changing the field tells nobody; this call makes the appearance ask again.
    scheme.onChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(appearance.dark(), look::desktopIsDark()) << "no stated scheme: the palette";

    DesktopAppearance withoutPortal(nullptr);
    EXPECT_EQ(withoutPortal.dark(), look::desktopIsDark());
}
