// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MedicationTagPass.h"

#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconCorrector.h"
#include "medication/MedicationHighlights.h"
#include "session/SessionStore.h"

#include <QPointer>

namespace vantrel {

// Runs the tagger over a dictation and merges the result into the session's check for one version.
// The check entry must exist before the result arrives, since the pass only updates entries and
// never adds one. The session is held weakly across the wait, and the returned task lets the
// caller cancel.
MedicationTagPass::MedicationTagPass(SessionStore& session, TaggerModel& model, const DrugLexiconCorrector& corrector,
                                     Groups groups)
    : m_session(session), m_tagger(model), m_corrector(corrector), m_groups(std::move(groups)) {}

MedicationTagPass::MedicationTagPass(SessionStore& session, TaggerModel& model)
    : MedicationTagPass(session, model, DrugLexiconCorrector::shared(), &DrugLexicon::groupsWithUserAdditions) {}

Task MedicationTagPass::start(const QUuid& versionId, const QString& dictation) {
    Task task = Task::start();
    // Built for each pass, so names added since the last one are included.
    const DrugTaggerContext context = DrugTaggerContext::make(m_corrector, m_groups());
    QPointer<SessionStore> session(&m_session);
    m_tagger.tag(dictation, context, task.token(), [session, versionId, task](Result<QList<TaggedDrugMention>> result) {
        // Comes before the session test, so the task ends even when the session is gone.
        task.finish();
        if (!session)
            return;
        // Read when the result arrives, not at the start, so changes made to other versions
        // meanwhile survive. This is a copy: edits through `entry` reach the session only with
        // setMedicationCheck.
        QHash<QUuid, MedicationCheckState> checks = session->medicationCheck();
        const auto entry = checks.find(versionId);
        if (result) {
            if (entry == checks.end())
                return;
            entry->tags = result.value();
            entry->isTagging = false;
            session->setMedicationCheck(checks);
            // Logs counts only, so no dictated words appear in the line.
            session->logDebugEvent(QStringLiteral("Medication tag pass: %1 mention(s), %2 uncertain")
                                       .arg(result.value().size())
                                       .arg(MedicationHighlights::uncertainMentions(result.value()).size()));
            return;
        }
        session->logDebugEvent(result.error().isCancellation()
                                   ? QStringLiteral("Medication tag pass stopped")
                                   : QStringLiteral("Medication tag pass failed: ") + result.error().message);
        // A failed or stopped pass clears the flag but leaves the entry's tags as they were;
        // otherwise the version would look busy indefinitely.
        if (entry != checks.end()) {
            entry->isTagging = false;
            session->setMedicationCheck(checks);
        }
    });
    return task;
}

} // namespace vantrel
