// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "medication/DrugTaggerContext.h"
#include "records/TaggedDrugMention.h"

#include <QList>
#include <QString>

#include <functional>

namespace vantrel {

class TaggerModel;

/**
 * Finds the medication mentions of a dictated transcript with the local model, garbled ones included,
 * and classifies each against the lexicon (TaggerReply). One model call per transcript.
 *
 * GUI thread. The model must outlive the tagger.
 */
class DrugMentionTagger {
public:
    explicit DrugMentionTagger(TaggerModel& model) : m_model(model) {}

    /// The system instructions of the model call.
    static const QString& instructions();

    /**
     * Tags `transcript`; `done` runs once with the mentions in reply order, with the model's failure, or
     * with a cancellation when `token` was cancelled by the time the reply came. A blank transcript gives
     * no mentions without touching the model.
     */
    void tag(const QString& transcript, const DrugTaggerContext& context, const CancelToken& token,
             std::function<void(Result<QList<TaggedDrugMention>>)> done);

private:
    TaggerModel& m_model;
};

} // namespace vantrel
