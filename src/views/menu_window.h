// SPDX-License-Identifier: MIT
#pragma once

#include "views/view_host.h"

#include <QElapsedTimer>
#include <QQuickView>
#include <optional>

namespace thrumlet {

// The menu window as a frameless panel next to the tray icon, gone when it loses focus or on
// Escape; it keeps to the icon's side of the screen as its content grows and shrinks. Without
// a tray it is an ordinary window titled "Thrumlet" that stays until closed.
class MenuWindow : public QObject {
    Q_OBJECT

public:
    MenuWindow(ViewHost& host, ViewModel& model);

    void toggle(QRect iconGeometry, QPoint pointer);
    // Shows the panel at the icon, or centred when the tray gives no icon geometry.
    void openAt(QRect iconGeometry);
    // The ordinary window of a desktop without a tray, centred when it first appears.
    void showPinned();
    QQuickView& view() { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchor {
        QRect icon;
        QPoint pointer;
        QRect available;
    };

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
