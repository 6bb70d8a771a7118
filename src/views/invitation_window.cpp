// SPDX-License-Identifier: MIT
#include "views/invitation_window.h"

#include "views/centred_window.h"
#include "views/view_logic.h"

#include <QCoreApplication>
#include <QQuickItem>

namespace thrumlet {

namespace {

// Shows an opened invitation in a Qt Quick dialog and keeps it in step with the prompt behind it.
// show() builds the window on first use, hooks it to the given prompt and calls follow(), which
// copies the prompt's state into properties of the QML root; later changes run follow() again. The
// root's joinRequested signal goes back to the prompt's join(), and the joined stage closes the
// window. viewStage() translates the prompt's stages into the view's own enum, with Refused for a
// value outside the listed ones.
view::InvitationStage viewStage(InvitationPrompt::Stage stage) {
    using Stage = InvitationPrompt::Stage;
    switch (stage) {
    case Stage::confirming:
        return view::InvitationStage::Confirming;
    case Stage::checking:
        return view::InvitationStage::Checking;
    case Stage::serverProblem:
        return view::InvitationStage::ServerProblem;
    case Stage::refused:
        return view::InvitationStage::Refused;
    case Stage::alreadyPaired:
        return view::InvitationStage::AlreadyPaired;
    case Stage::joined:
        return view::InvitationStage::Joined;
    }
    return view::InvitationStage::Refused;
}

} // namespace

InvitationWindow::~InvitationWindow() {
    // The prompt is only borrowed and may outlive this object, while the connected lambda captures
    // this.
    QObject::disconnect(changes_);
}

void InvitationWindow::show(InvitationPrompt& prompt) {
    if (!window_) {
        window_ = std::make_unique<QQuickView>(&host_.engine(), nullptr);
        window_->setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
        window_->setTitle(QCoreApplication::translate("InvitationWindow", "Join on Thrumlet"));
        window_->setResizeMode(QQuickView::SizeViewToRootObject);
        QQuickView* view = window_.get();
        Look* look = &host_.look();
        view->setColor(look->windowBackground());
        QObject::connect(look, &Look::darkChanged, view,
                         [view, look] { view->setColor(look->windowBackground()); });
        view->setSource(ViewHost::viewUrl(QStringLiteral("InvitationView")));
        if (QQuickItem* root = view->rootObject())
            QObject::connect(root, SIGNAL(closeRequested()), view, SLOT(close()));
    }
    QObject::disconnect(changes_);
    prompt_ = &prompt;
    changes_ =
        QObject::connect(&prompt, &InvitationPrompt::changed, window_.get(), [this] { follow(); });
    if (QQuickItem* root = window_->rootObject()) {
        // The window is reused for later prompts, so Join must first let go of the earlier one;
        // otherwise one press could call join() on both.
        QObject::disconnect(root, SIGNAL(joinRequested()), nullptr, nullptr);
        QObject::connect(root, SIGNAL(joinRequested()), &prompt, SLOT(join()));
    }
    follow();
    showCentred(*window_);
}

void InvitationWindow::follow() {
    QQuickItem* root = window_ ? window_->rootObject() : nullptr;
    if (!root || !prompt_)
        return;
    if (prompt_->stage() == InvitationPrompt::Stage::joined) {
        window_->close();
        return;
    }
    root->setProperty("stage", int(viewStage(prompt_->stage())));
    root->setProperty("code", prompt_->code());
    root->setProperty("host", prompt_->host());
    root->setProperty("newServer", prompt_->newServer());
    root->setProperty("message", prompt_->message());
    // Comes after the properties are set, since the root's implicit size can depend on the texts
    // just given.
    window_->resize(int(root->implicitWidth()), int(root->implicitHeight()));
}

void InvitationWindow::release() {
    if (window_ && !window_->isVisible()) {
        QObject::disconnect(changes_);
        window_.reset();
    }
}

} // namespace thrumlet
