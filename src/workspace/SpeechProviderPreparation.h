// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/DictationContext.h"

namespace vantrel {

/**
 * Brings the speech provider into existence once, as the session's model-preparation workflow, and keeps
 * it. Progress, outcome and the status lines that name the provider go to the session.
 */
class SpeechProviderPreparation {
public:
    using Done = DictationServices::Done;

    explicit SpeechProviderPreparation(const DictationContext& context) : m_context(context) {}

    /// The status lines the workspace shows each time it comes on screen: ready once the provider exists.
    void applyStartupStatus();
    /// Keeps the prompt selection in step with the library, then prepares the provider unless it exists or
    /// is being prepared; `done` runs once that has ended.
    void prepare(Done done);

    TranscriptionProvider* provider() const { return m_provider.get(); }
    bool isPreparing() const { return m_isPreparing; }

private:
    void finish(const Task& task, QDateTime startedAt, DictationServices::ProviderResult result);
    void syncPromptSelection();

    DictationContext m_context;
    std::shared_ptr<TranscriptionProvider> m_provider;
    bool m_isPreparing = false;
};

} // namespace vantrel
