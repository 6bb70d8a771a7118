// SPDX-License-Identifier: MIT
#include "shell/server_check.h"

#include "model/server_problem_text.h"

#include <QPointer>
#include <algorithm>

namespace thrumlet {

// Keeps the model's serverProblem in step with the state of the default server. check() starts a
// probe, checked() stores its outcome and arms the one-shot retry if needed, and publish() turns
// the stored outcome into text. Because the outcome is kept, a change of people can republish it
// without a new probe.
ServerCheck::ServerCheck(ViewModel& model, Timing timing) : model_(model), timing_(timing) {
    retry_.setSingleShot(true);
    retry_.setInterval(timing_.retry);
    connect(&retry_, &QTimer::timeout, this, &ServerCheck::check);
    connect(&model_, &ViewModel::peopleChanged, this, &ServerCheck::publish);
    // A connection that comes or goes may be the server coming back, or going.
    connect(&model_, &ViewModel::connectionSummaryChanged, this, [this] {
        // The outcome starts as usable, so connection changes start no check until one has failed.
        if (outcome_ != BackendProbeResult::Outcome::usable)
            check();
    });
}

void ServerCheck::start() {
    check();
}

void ServerCheck::check() {
    // One probe at a time; a request made meanwhile is dropped, not queued.
    if (checking_)
        return;
    checking_ = true;
    // This check replaces the retry that was pending.
    retry_.stop();
    probe_ = probeBackend(model_.defaultBackend(), timing_.timeout,
                          [self = QPointer<ServerCheck>(this)](BackendProbeResult result) {
                              if (self)
                                  self->checked(result);
                          });
}

void ServerCheck::checked(const BackendProbeResult& result) {
    // The probe is kept until the next one: it is still on the stack of this call.
    checking_ = false;
    outcome_ = result.outcome;
    // The wait counts from the result: with the defaults, a server that times out is tried about
    // every 40 seconds.
    if (outcome_ != BackendProbeResult::Outcome::usable)
        retry_.start();
    publish();
}

void ServerCheck::publish() {
    const std::vector<Person>& people = model_.people();
    // A person without a backend of their own meets on the default server.
    const bool meetsThere =
        people.empty() || std::any_of(people.begin(), people.end(),
                                      [](const Person& person) { return !person.backend; });
    const QString problem =
        meetsThere
            ? defaultServerProblemText(outcome_, serverHost(model_.defaultBackend().supabaseURL))
            : QString();
    if (problem != model_.serverProblem())
        model_.setServerProblem(problem);
}

} // namespace thrumlet
