// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/MedicationReview.h"
#include "medication/DrugNameMatch.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

class DrugLexiconCorrector;

/**
 * The medication checks of one on-device enhance: the corrector's matches of the dictation give the
 * spelling guidance, and the same matches let the cross-check count a misheard drug as dictated.
 */
class DictationMedicationReview final : public MedicationReview {
public:
    /// Finds the matches of `dictation` now; `groups` are what the note is checked against.
    DictationMedicationReview(QString dictation, const DrugLexiconCorrector& corrector, QList<QStringList> groups);

    /// The review of the application's corrector and the lexicon's groups with the clinician's names, those
    /// groups read once per process.
    static std::unique_ptr<MedicationReview> shared(const QString& dictation);

    QString guidanceBlock() const override;
    QList<DrugMentionFinding> crossCheck(const QString& note, const QStringList& snippets) const override;

private:
    QString m_dictation;
    QList<DrugNameMatch> m_matches;
    QList<QStringList> m_groups;
};

} // namespace vantrel
