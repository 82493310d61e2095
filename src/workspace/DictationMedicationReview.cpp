// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DictationMedicationReview.h"

#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconCorrector.h"
#include "medication/MedicationCrossCheck.h"
#include "medication/MedicationGuidance.h"

namespace vantrel {

// Matches the dictation against the drug lexicon once, at construction, and uses that result for
// both the spelling guidance and the cross-check, so the two agree on what was dictated.
// m_dictation must stay declared before m_matches, which is computed from the text already moved
// into it.
DictationMedicationReview::DictationMedicationReview(QString dictation, const DrugLexiconCorrector& corrector,
                                                     QList<QStringList> groups)
    : m_dictation(std::move(dictation)), m_matches(corrector.findMatches(m_dictation)), m_groups(std::move(groups)) {}

std::unique_ptr<MedicationReview> DictationMedicationReview::shared(const QString& dictation) {
    // Initialised on the first call and kept for the life of the process, so names the clinician
    // adds later are not in these groups until a restart.
    static const QList<QStringList> groups = DrugLexicon::groupsWithUserAdditions();
    return std::make_unique<DictationMedicationReview>(dictation, DrugLexiconCorrector::shared(), groups);
}

QString DictationMedicationReview::guidanceBlock() const { return medicationGuidanceBlock(m_matches); }

QList<DrugMentionFinding> DictationMedicationReview::crossCheck(const QString& note,
                                                                const QStringList& snippets) const {
    return MedicationCrossCheck::crossCheck(m_dictation, note, m_matches, snippets, m_groups);
}

} // namespace vantrel
