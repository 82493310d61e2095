// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/RecipientDetection.h"

#include "actions/PriorLetterExcerpt.h"
#include "actions/RecipientPrompt.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "medication/TaggerModel.h"
#include "session/SessionStore.h"
#include "workspace/IntentPlanRefresh.h"

#include <QPointer>

namespace vantrel {

namespace {

using Visibility = SessionStore::LogVisibility;

QString nameOrNone(const std::optional<QString>& name) { return name.value_or(QStringLiteral("none")); }

} // namespace

/// One detection, from the excerpt to the session's writes.
struct RecipientDetection::Run {
    // The session's recipient slot holds the same task; isCurrent() compares the two, and the
    // token passed to the model calls comes from here.
    Task task;
    // Taken once at the start, so the prompt and the parsing of the reply use the same profile
    // even if the settings change in between.
    ClinicianProfile profile;
    // The original letter text, before any redaction; the restored reply is parsed against it.
    QString excerpt;
    QString prompt;
    std::unique_ptr<ChatClient> client; ///< a fresh client per cloud run
    std::optional<QString> shownStatus; ///< the status line this run last wrote
};

RecipientDetection::RecipientDetection(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {}

RecipientDetection::~RecipientDetection() = default;

QString RecipientDetection::planDescription(const IntentPlan& plan) {
    switch (plan.kind) {
    case IntentPlan::Kind::unavailable:
        return QStringLiteral("unavailable: ") + plan.reason;
    case IntentPlan::Kind::onDevice:
        return QStringLiteral("onDevice");
    case IntentPlan::Kind::cloud:
        return QStringLiteral("cloud");
    case IntentPlan::Kind::offerModelDownload:
        return QStringLiteral("offerModelDownload");
    }
    Q_UNREACHABLE();
}

// Each reason to skip is checked before the earlier run is cancelled, so a document that is
// skipped leaves a running detection alone.
Task RecipientDetection::start(const QString& documentText) {
    SessionStore& session = *m_deps.session;
    const ClinicianProfile profile = m_deps.profile();
    if (profile.name.trimmed().isEmpty()) {
        session.logDebugEvent(
            QStringLiteral("Recipient detection skipped: set your profile (Settings \u25B8 Profile)"));
        return {};
    }
    // Must come before the plan is read, or the run could follow a plan made for earlier settings.
    refreshIntentPlan(session);
    const IntentPlan plan = session.intentPlan();
    // Only these two kinds have a model to ask; an offered download is skipped just like an
    // unavailable plan.
    if (plan.kind != IntentPlan::Kind::onDevice && plan.kind != IntentPlan::Kind::cloud) {
        session.logDebugEvent(QStringLiteral("Recipient detection skipped (%1)").arg(planDescription(plan)));
        return {};
    }

    // A newer document wins: the earlier run is cancelled and never writes.
    session.cancelTask(SessionStore::Workflow::recipient);
    // Shared, because the callbacks of each stage hold the run until the last of them has ended
    // it.
    auto run = std::make_shared<Run>();
    run->task = Task::start();
    run->profile = profile;
    run->excerpt = priorLetterExcerpt(documentText);
    run->prompt = RecipientPrompt::prompt(profile);
    // The slot and the flag are set before a model is asked: end() clears the flag only for the
    // run in the slot, so a reply that came back at once would otherwise leave the chip detecting.
    session.setTask(SessionStore::Workflow::recipient, run->task);
    session.setIsDetectingRecipient(true);
    if (plan.kind == IntentPlan::Kind::cloud)
        askCloud(run);
    else
        askLocalModel(run);
    return run->task;
}

// Works in stages: prepare the text, read the key, send the request, restore the reply on a
// worker, then finish(). A failure at one stage goes to finish() as an error, except a text that
// was held back, which is logged as a skip and goes straight to end().
void RecipientDetection::askCloud(const std::shared_ptr<Run>& run) {
    QPointer<RecipientDetection> self(this);
    CloudBoundText::Options options;
    options.destination = {CloudService::bedrockProxy, {SentContent::letterExcerpt}, true};
    m_deps.cloudText->prepare(
        run->excerpt, options, [](const QString&) {}, this, run->task.token(),
        [self, run](Result<CloudBoundText::Prepared> prepared) {
            // Once the detection is destroyed its dependencies may be gone too, so the callback
            // touches nothing.
            if (!self)
                return;
            if (!prepared) {
                if (CloudBoundText::isNotSentMessage(prepared.error().message)) {
                    self->m_deps.session->logDebugEvent(
                        QStringLiteral("Recipient detection skipped (%1)").arg(CloudBoundText::notSentDetail()));
                    return self->end(run);
                }
                return self->finish(run, prepared.error());
            }
            // Read only once there is a text to send, so a run that is held back never asks for
            // the key.
            const Result<QString> key = BedrockEnhanceProvider::storedKey(self->m_deps.secrets);
            if (!key)
                return self->finish(run, key.error());
            ChatClient::Request request;
            // The prepared text, not `run->excerpt`: this is what keeps an unredacted letter from
            // being sent when redaction is on. It is copied here, before `prepared` is moved from
            // below.
            request.transcript = prepared.value().text;
            request.systemPrompt = run->prompt;
            request.modelId = QString::fromLatin1(RecipientPrompt::cloudModelId);
            // Zero keeps the answer as repeatable as the model allows, which suits extraction.
            request.temperature = 0;
            request.apiKey = key.value();
            // Owned by the run, since the client must outlive this callback to deliver its reply.
            run->client =
                std::make_unique<ChatClient>(ChatEndpoint::bedrock(*self->m_deps.settings), self->m_deps.secrets);
            // Holds what restore() needs to undo the redaction; shared, because the reply callback
            // and the worker both use it after this scope has ended.
            const auto restoring = std::make_shared<const CloudBoundText::Prepared>(std::move(prepared).value());
            run->client->enhance(
                std::move(request), run->task.token(), [self, run, restoring](Result<ChatClient::Reply> reply) {
                    if (!self)
                        return;
                    if (!reply)
                        return self->finish(run, reply.error());
                    // The whole reply is read, as the excerpt was: on a worker.
                    runToCompletion<QString>(
                        self, [restoring, text = reply.value().text] { return restoring->restore(text).text; },
                        [self, run](const QString& restored) { self->finish(run, restored); });
                });
        });
}

// The excerpt goes to the model as it is, with no preparation and nothing to restore, because it
// stays on the device.
void RecipientDetection::askLocalModel(const std::shared_ptr<Run>& run) {
    QPointer<RecipientDetection> self(this);
    TaggerModel::Request request{run->prompt, run->excerpt, 0, 1.0, {}};
    request.progress = [self, run](const QString& label) {
        // Progress from a run that was replaced or cleared must not overwrite the status line of
        // whatever came after it.
        if (!self || !self->isCurrent(run))
            return;
        // Remembered before it is shown, so end() can tell this run's line from one written by
        // another workflow.
        run->shownStatus = QStringLiteral("Reading referral (on-device) \u00B7 ") + label;
        self->m_deps.session->setPrivacyPipelineStatus(run->shownStatus);
    };
    m_deps.localModel->respond(request, run->task.token(), [self, run](Result<QString> reply) {
        if (self)
            self->finish(run, reply);
    });
}

// Both model paths end here. The order of the tests matters: a cancelled run must leave before its
// reply is reported as a failure or applied.
void RecipientDetection::finish(const std::shared_ptr<Run>& run, const Result<QString>& reply) {
    SessionStore& session = *m_deps.session;
    // Covers a model call that itself reports the cancellation; the next test catches a run
    // cancelled after its reply was already on the way.
    if (!reply && reply.error().isCancellation()) {
        session.logDebugEvent(QStringLiteral("Recipient detection stopped"));
        return end(run);
    }
    // A reply for a run cancelled meanwhile belongs to a document that is no longer the current one.
    if (run->task.isCancelled())
        return end(run);
    if (!reply) {
        session.logDebugEvent(QStringLiteral("Recipient detection failed: ") + reply.error().message);
        return end(run);
    }
    if (const std::optional<DetectedCorrespondence> found =
            RecipientPrompt::parse(reply.value(), run->excerpt, run->profile))
        apply(*found);
    else
        session.logDebugEvent(QStringLiteral("Correspondence detection: nothing found in document"));
    // Comes after apply(), so the chip goes from detecting straight to the new proposal and never
    // shows the old state between them.
    end(run);
}

void RecipientDetection::apply(const DetectedCorrespondence& found) {
    SessionStore& session = *m_deps.session;
    // Worked out before anything is written. With a confirmed recipient, a result holding only a
    // patient changes nothing, while one that names a referrer replaces patient, copies and
    // recipient and puts the status back to proposed.
    const bool keepsConfirmedLetter =
        !found.referrer && session.recipient() && session.recipientStatus() == RecipientStatus::confirmed;
    if (!keepsConfirmedLetter) {
        // Written even when no patient was found, so the patient of an earlier document does not
        // linger beside the new result.
        session.setPatient(found.patient);
        session.setCcList(found.cc);
    }
    if (found.referrer) {
        session.setRecipient(found.referrer);
        session.setRecipientStatus(RecipientStatus::proposed);
    }
    const std::optional<QString> referrer = found.referrer ? std::optional(found.referrer->name) : std::nullopt;
    const std::optional<QString> patient = found.patient ? std::optional(found.patient->name) : std::nullopt;
    session.logDebugEvent(QStringLiteral("Correspondence detected: referrer=%1, patient=%2, cc=%3")
                              .arg(nameOrNone(referrer), nameOrNone(patient))
                              .arg(found.cc.size()),
                          Visibility::inAppOnly);
}

bool RecipientDetection::isCurrent(const std::shared_ptr<Run>& run) const {
    return m_deps.session->task(SessionStore::Workflow::recipient) == run->task;
}

// Each path that finishes a run comes through here. When a newer run holds the slot neither branch
// applies, so that run's detecting flag and status line stay as they are.
void RecipientDetection::end(const std::shared_ptr<Run>& run) {
    SessionStore& session = *m_deps.session;
    run->task.finish();
    if (isCurrent(run)) {
        session.setIsDetectingRecipient(false);
        session.setPrivacyPipelineStatus(std::nullopt);
    } else if (session.task(SessionStore::Workflow::recipient).isEmpty() && run->shownStatus &&
               session.privacyPipelineStatus() == run->shownStatus) {
        // Cleared (a cart reset, Clear, restore) while it ran: no run owns the line, and what it says is this
        // run's. A newer run's line, or another workflow's written since, stays.
        session.setPrivacyPipelineStatus(std::nullopt);
    }
    // end() may be running inside the client's own reply callback, where deleting it at once would
    // destroy an object still in use; deleteLater() waits for the event loop.
    if (run->client)
        run->client.release()->deleteLater();
}

} // namespace vantrel
