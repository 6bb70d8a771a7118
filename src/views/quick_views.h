// SPDX-License-Identifier: MIT
#pragma once

#include "shell/views.h"
#include "views/invitation_window.h"
#include "views/menu_window.h"
#include "views/update_notice.h"
#include "views/view_host.h"
#include "views/welcome.h"

#include <memory>

namespace thrumlet {

// The windows on one view host: made on first use, dropped by releaseClosed().
class QuickViews : public Views {
    Q_OBJECT

public:
    explicit QuickViews(ViewsContext context);
    ~QuickViews() override;

    void toggleMenu(QRect iconGeometry, QPoint pointer) override;
    void openMenuAt(QRect iconGeometry) override;
    void showMenuPinned() override;
    void showWelcome() override;
    void showInvitation(InvitationPrompt& prompt) override;
    void showUpdateNotice(const QString& message, const QUrl& downloadPage) override;
    void setDark(bool dark) override;
    void setHasTray(bool hasTray) override;
    bool releaseClosed() override;
    bool loaded() const override;

private:
    MenuWindow& menu();

    ViewModel& model_;
    ViewHost host_;
    std::unique_ptr<MenuWindow> menu_;
    Welcome welcome_;
    UpdateNotice notice_;
    InvitationWindow invitation_;
};

// The module's entry, also for programs that link the views directly (the tests).
const ViewsModule& quickViewsModule();

} // namespace thrumlet
