// SPDX-License-Identifier: MIT
#pragma once

#include "views/view_host.h"

#include <QQuickView>
#include <memory>
#include <optional>

namespace thrumlet {

// The first-run window that points at the tray icon, shown once per preferences store.
class Welcome {
public:
    explicit Welcome(ViewHost& host) : host_(host) {}

    // Marks the window as shown (the model's welcomeShown, which it stores) before building
    // it, so quitting while it is open does not bring it back. It goes beside `clearOf`, a
    // window already open that it must not hide.
    void showOnce(ViewModel& model, std::optional<QRect> clearOf = std::nullopt);
    // The last window shown, kept after it is closed until release().
    QQuickView* window() const { return window_.get(); }
    // Drops the window once it is closed; an open one stays.
    void release();

private:
    ViewHost& host_;
    std::unique_ptr<QQuickView> window_;
};

} // namespace thrumlet
