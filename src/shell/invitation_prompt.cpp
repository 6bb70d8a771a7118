// SPDX-License-Identifier: MIT
#include "shell/invitation_prompt.h"

#include "model/server_problem_text.h"

#include <QCoreApplication>
#include <QPointer>

namespace thrumlet {

namespace {

// Takes an invitation link to a pairing in stages. The constructor parses the link and ends as
// refused, alreadyPaired or the initial confirming; join() then probes the link's server, and
// checked() has the model save the person if the probe found it usable. Stage and message change
// together in setStage(), which announces them through changed().
QString alreadyPairedText(const QString& code) {
    return QCoreApplication::translate("InvitationPrompt",
                                       "You are already paired on %1. Nothing changed.")
        .arg(code);
}

} // namespace

InvitationPrompt::InvitationPrompt(ViewModel& model, const QString& link,
                                   std::chrono::milliseconds checkTimeout)
    : model_(model), checkTimeout_(checkTimeout) {
    const auto parsed = parseInvitationLink(link);
    if (const auto* refusal = std::get_if<LinkRefusal>(&parsed)) {
        // Code, host and backend stay empty here, and join() does nothing from this stage.
        setStage(Stage::refused, linkRefusalText(*refusal));
        return;
    }
    const InvitationLink& invitation = std::get<InvitationLink>(parsed);
    code_ = invitation.code;
    host_ = serverHost(invitation.backend.supabaseURL);
    backend_ = invitation.backend;
    // A link names no CA file; a server met before keeps the one trusted for it.
    const std::optional<BackendSettings> known = model_.backendInUse(backend_.supabaseURL);
    newServer_ = !known;
    if (known)
        backend_.caFile = known->caFile;
    if (model_.peopleCodes().contains(code_))
        setStage(Stage::alreadyPaired, alreadyPairedText(code_));
}

void InvitationPrompt::join() {
    // Also stops a second press from starting another probe while one is running.
    if (stage_ != Stage::confirming && stage_ != Stage::serverProblem)
        return;
    // Set before the probe starts, so that this stage cannot overwrite a result.
    setStage(
        Stage::checking,
        QCoreApplication::translate("InvitationPrompt", "Checking the server at %1…").arg(host_));
    // The callback may outlive the prompt; the QPointer then reads null and the result is dropped.
    check_ = probeBackend(backend_, checkTimeout_,
                          [self = QPointer<InvitationPrompt>(this)](BackendProbeResult result) {
                              if (self)
                                  self->checked(result);
                          });
}

void InvitationPrompt::checked(const BackendProbeResult& result) {
    // The check is kept until the next one: it is still on the stack of this call.
    if (result.outcome != BackendProbeResult::Outcome::usable)
        return setStage(Stage::serverProblem, serverProblemText(result.outcome, host_));
    // The constructor's look at the codes may be out of date by now, so the model's answer
    // decides.
    if (!model_.joinInvitation(code_, backend_))
        return setStage(Stage::alreadyPaired, alreadyPairedText(code_));
    setStage(Stage::joined);
}

// Leaving out the message clears the previous one. Nobody can be connected during construction, so
// a creator has to read stage() afterwards.
void InvitationPrompt::setStage(Stage stage, QString message) {
    stage_ = stage;
    message_ = std::move(message);
    emit changed();
}

} // namespace thrumlet
