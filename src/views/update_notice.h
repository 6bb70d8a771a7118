// SPDX-License-Identifier: MIT
#pragma once

#include "views/view_host.h"

#include <QQuickView>
#include <QUrl>
#include <memory>

namespace thrumlet {

// The window titled "Thrumlet" that tells what an update check found. One at a time: a new
// answer replaces the shown one.
class UpdateNotice {
public:
    explicit UpdateNotice(ViewHost& host) : host_(host) {}

    // With a download page the notice offers to open it ("Open download page", "Later");
    // without, it has only "OK".
    void show(const QString& message, const QUrl& downloadPage);
    QQuickView* window() const { return window_.get(); }
    // Drops the window once it is closed; an open one stays.
    void release();

private:
    ViewHost& host_;
    std::unique_ptr<QQuickView> window_;
};

} // namespace thrumlet
