// SPDX-License-Identifier: MIT
#pragma once

#include "interface/view_host.h"

#include <QElapsedTimer>
#include <QQuickView>

namespace thrumlet {

// The menu window as a frameless panel next to the tray icon, gone when it loses focus.
// Without a tray it is an ordinary window that stays.
class MenuWindow : public QObject {
    Q_OBJECT

public:
    MenuWindow(ViewHost& host, QObject* model);

    void toggle(QRect iconGeometry, QPoint pointer);
    void showPinned();
    QQuickView& view() { return view_; }

private:
    void open();

    QObject* model_;
    QQuickView view_;
    bool pinned_ = false;
    QElapsedTimer sinceHidden_;
};

} // namespace thrumlet
