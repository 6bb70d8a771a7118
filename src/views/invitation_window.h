// SPDX-License-Identifier: MIT
#pragma once

#include "shell/invitation_prompt.h"
#include "views/view_host.h"

#include <QPointer>
#include <QQuickView>
#include <memory>

namespace thrumlet {

// The small window of an opened invitation: the code, the server, whether it is new here, and
// Join or Cancel. It follows one prompt; it closes by itself once the person is joined.
class InvitationWindow {
public:
    explicit InvitationWindow(ViewHost& host) : host_(host) {}
    ~InvitationWindow();

    void show(InvitationPrompt& prompt);
    QQuickView* window() const { return window_.get(); }
    // Drops the window once it is closed; an open one stays.
    void release();

private:
    void follow();

    ViewHost& host_;
    std::unique_ptr<QQuickView> window_;
    QPointer<InvitationPrompt> prompt_;
    QMetaObject::Connection changes_;
};

} // namespace thrumlet
