// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SmartEditCapture.h"

#include "session/SessionStore.h"
#include "smartedits/RuleEngine.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditStore.h"

#include <utility>

namespace vantrel {

SmartEditCapture::SmartEditCapture(SessionStore& session, SmartEditStore& store, PromptLibrary promptLibrary,
                                   QObject* parent)
    : QObject(parent), m_session(session), m_store(&store), m_promptLibrary(std::move(promptLibrary)) {
    rememberProducedBodies();
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::versions)
            rememberProducedBodies();
    });
}

void SmartEditCapture::rememberProducedBodies() {
    QHash<QUuid, QString> bodies;
    for (const TranscriptVersion& version : m_session.versions())
        bodies.insert(version.id, m_producedBodies.value(version.id, version.body));
    m_producedBodies = std::move(bodies);
}

void SmartEditCapture::begin(const QString& selection, const QUuid& versionId, const QString& body) {
    if (m_saving)
        return; // the sheet of the running save stays until its write reports
    const std::optional<PromptPreset> prompt =
        SmartEditSuggestion::promptInUse(m_session.availablePrompts(), m_session.selectedPromptKey(),
                                         m_promptLibrary ? m_promptLibrary() : QList<PromptPreset>());
    std::optional<SmartEditSuggestion::Draft> draft =
        SmartEditSuggestion::makeDraft(selection, body, versionId, prompt, m_session.selectedEnhanceProviderId());
    if (!draft)
        return;
    if (const auto produced = m_producedBodies.constFind(versionId); produced != m_producedBodies.cend())
        draft->isClinicianWording = SmartEditSuggestion::isClinicianWording(draft->selection, *produced);
    m_pending = SmartEditCaptureDraft{QUuid::createUuid(), versionId, std::move(*draft)};
    Q_EMIT pendingChanged();
}

void SmartEditCapture::cancel() {
    if (!m_pending || m_saving)
        return;
    m_pending.reset();
    Q_EMIT pendingChanged();
}

void SmartEditCapture::save(const SmartEdit& edit, bool applyNow) {
    if (!m_pending || m_saving || !m_store)
        return;
    // Connected before adding: a store that cannot write reports at once.
    m_saving = Saving{edit.id, applyNow, m_pending->versionId, {}};
    m_saving->reports = connect(m_store.data(), &SmartEditStore::saveFinished, this, &SmartEditCapture::saveFinished);
    m_store->add(edit);
}

void SmartEditCapture::saveFinished(const std::optional<QString>& failure) {
    if (!m_saving || !m_store || m_store->isSaving())
        return; // an older write reported; the one holding the new edit is still on its way
    const Saving saving = *std::exchange(m_saving, std::nullopt);
    disconnect(saving.reports);
    if (failure) {
        // Out of the store again: a retry must not add it twice, and a later change must not write it.
        m_store->remove(saving.editId);
        m_session.logDebugEvent(QStringLiteral("SmartEdit not saved: ") + *failure);
        Q_EMIT saveFailed(*failure);
        return;
    }
    if (const std::optional<SmartEdit> stored = m_store->item(saving.editId)) {
        // The store's copy, with the position it gave: the order of the chain is what later enhances run.
        const SmartEdit edit = *stored;
        m_session.logDebugEvent(QStringLiteral("SmartEdit saved: %1 [%2]").arg(edit.name, rawValue(edit.tier)),
                                SessionStore::LogVisibility::inAppOnly);
        if (saving.applyNow && saving.versionId && isRuleBearing(edit) && applyToNote(edit, *saving.versionId)) {
            m_session.persistToHistory();
            m_store->recordApplications({edit.id});
            m_session.logDebugEvent(QStringLiteral("SmartEdit applied to the current note: ") + edit.name,
                                    SessionStore::LogVisibility::inAppOnly);
        }
    }
    m_pending.reset();
    Q_EMIT pendingChanged();
}

bool SmartEditCapture::applyToNote(const SmartEdit& edit, const QUuid& versionId) {
    QList<TranscriptVersion> versions = m_session.versions();
    const qsizetype at = versionIndex(versions, versionId);
    if (at < 0)
        return false;
    TranscriptVersion& version = versions[at];
    const QString body = version.body;
    const std::optional<SmartEditReceipt> previous = m_session.smartEditReceipt(versionId);

    SmartEditReceipt receipt;
    const qsizetype applied = previous && !previous->appliedText.isEmpty() ? body.indexOf(previous->appliedText) : -1;
    if (applied >= 0) {
        // The receipt's text still stands in the note: the chain runs again with the new edit, from the
        // model's text, and only that span is replaced, so text written around it stays.
        receipt = *previous;
        receipt.chain.append(edit);
        QList<SmartEdit> running = receipt.chain;
        running.removeIf([&](const SmartEdit& link) { return receipt.revertedIds.contains(link.id); });
        const SmartEditsApplied rerun = applySmartEdits(running, receipt.sourceText);
        if (rerun.text == previous->appliedText)
            return false;
        version.body.replace(applied, previous->appliedText.size(), rerun.text);
        receipt.entries = rerun.entries;
        receipt.appliedText = rerun.text;
    } else {
        // No receipt, or the clinician has rewritten its text: the new rule alone, on the body as it is.
        const RuleEngine::Application rewrite = RuleEngine::applyRule(*edit.rule, body);
        if (rewrite.changes.isEmpty())
            return false;
        version.body = rewrite.text;
        receipt.entries = {{QUuid::createUuid(), edit.id, edit.name, rewrite.changes, true}};
        if (previous)
            receipt.directiveNames = previous->directiveNames;
        receipt.sourceText = body;
        receipt.appliedText = rewrite.text;
        receipt.chain = {edit};
    }
    receipt.hasAutoExpanded = true; // the clinician has just seen what it does
    m_session.setVersions(versions);
    m_session.setSmartEditReceipt(versionId, receipt);
    return true;
}

} // namespace vantrel
