// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ParakeetModel.h"
#include "platform/StreamingRecognizer.h"
#include "speech/RealtimeTranscriptionHandle.h"

#include <atomic>
#include <memory>

namespace vantrel {

/**
 * The Parakeet provider's streaming session: turns the buffered recogniser's updates into events.
 * An unconfirmed update becomes a partial, a confirmed one a final segment with one word timing per token
 * (markers kept), and a failed pass an error event while recognition carries on. finish() lets the
 * recogniser confirm what is left (its updates are all emitted first), then closes the events. Releasing
 * the handle stops the recogniser and emits nothing.
 */
class ParakeetStreamHandle : public RealtimeTranscriptionHandle {
public:
    static Result<std::shared_ptr<ParakeetStreamHandle>> open(std::shared_ptr<const ParakeetModel> model,
                                                              StreamingRecognizer::Policy policy);
    ~ParakeetStreamHandle() override;

    /// Empty chunks do nothing; a rate that is not a positive number, or a chunk beyond 32-bit frame counts,
    /// fails with TranscriptionError::audioFormatUnsupported and leaves the stream usable.
    Result<void> append(std::vector<float> samples, double sampleRate) override;
    void finish() override;

    /// The event an update becomes.
    static TranscriptionEvent eventFor(const StreamingUpdate& update);

private:
    ParakeetStreamHandle() = default;

    std::shared_ptr<std::atomic_bool> m_pumpCancelled = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<StreamingRecognizer> m_recognizer;
    bool m_finishCalled = false;
};

} // namespace vantrel
