// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "medication/DrugMentionTagger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace vantrel {

class DrugLexiconCorrector;
class SessionStore;
class TaggerModel;

/**
 * The medication tag pass after a local-model enhance: tags the dictation's medication mentions and files
 * them beside the cross-check's findings of the new version, clearing its tagging flag. A version whose
 * check entry is gone by then (the session was reset or restored) is left alone.
 *
 * GUI thread. Everything passed in must outlive the pass.
 */
class MedicationTagPass {
public:
    using Groups = std::function<QList<QStringList>()>;

    /// `groups` gives the name groups afresh for each pass, so the clinician's list is read every time.
    MedicationTagPass(SessionStore& session, TaggerModel& model, const DrugLexiconCorrector& corrector, Groups groups);

    /// The pass over the application's corrector and the lexicon's groups with the clinician's names.
    MedicationTagPass(SessionStore& session, TaggerModel& model);

    /// Starts the pass for the version `versionId` over `dictation`; returns its task.
    Task start(const QUuid& versionId, const QString& dictation);

private:
    SessionStore& m_session;
    DrugMentionTagger m_tagger;
    const DrugLexiconCorrector& m_corrector;
    Groups m_groups;
};

} // namespace vantrel
