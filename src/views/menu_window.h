// SPDX-License-Identifier: MIT
#pragma once

#include "views/view_host.h"

#include <QElapsedTimer>
#include <QQuickView>
#include <optional>

namespace thrumlet {

// The menu window as a frameless panel next to the tray icon, gone when it loses focus or on
// Escape, kept out of the taskbar; it keeps to the icon's side of the screen as its content
// grows and shrinks. Without a tray, and on Wayland, it is an ordinary window titled
// "Thrumlet" that stays until closed (of fixed size on Wayland, so tiling compositors float it).
class MenuWindow : public QObject {
    Q_OBJECT

public:
    MenuWindow(ViewHost& host, ViewModel& model);

    void toggle(QRect iconGeometry, QPoint pointer);
    // Shows the panel at the icon, or at the pointer's edge of the screen when the tray gives no
    // icon geometry.
    void openAt(QRect iconGeometry);
    // The ordinary window of a desktop without a tray, centred when it first appears.
    void showPinned();
    QQuickView& view() { return view_; }
    // Whether it is the ordinary window rather than the panel.
    bool pinned() const { return pinned_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchor {
        QRect icon;
        QPoint pointer;
        QRect available;
    };

    // Makes it the ordinary window.
    void pin();
    void place();
    void open();

    ViewModel& model_;
    QQuickView view_;
    bool pinned_ = false;
    bool placedOnce_ = false;
    std::optional<Anchor> anchor_;
    QElapsedTimer sinceHidden_;
};

} // namespace thrumlet
