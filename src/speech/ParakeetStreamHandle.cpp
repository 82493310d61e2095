// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/ParakeetStreamHandle.h"

#include "platform/StreamingRecognizer.h"
#include "speech/TranscriptionError.h"

#include <cmath>
#include <limits>

namespace vantrel {

// Connects a live recogniser to the event queue of one session. The handle is made first, because
// the recogniser's callbacks need its queue and its cancel flag; they hold these and not the
// handle, so they neither keep it alive nor reach into a destroyed one. append() checks the audio
// and passes it on, eventFor() converts each update, and finish() closes the queue. Once the flag
// is set, the callbacks drop what still arrives.
Result<std::shared_ptr<ParakeetStreamHandle>> ParakeetStreamHandle::open(std::shared_ptr<const ParakeetModel> model,
                                                                         StreamingRecognizer::Policy policy) {
    std::shared_ptr<ParakeetStreamHandle> handle(new ParakeetStreamHandle());
    // The pump: runs on the recogniser's thread and only writes into the event queue.
    auto recognizer = StreamingRecognizer::create(
        std::move(model),
        [events = handle->events(), cancelled = handle->m_pumpCancelled](const StreamingUpdate& update) {
            if (!cancelled->load())
                events.push(eventFor(update));
        },
        [events = handle->events(), cancelled = handle->m_pumpCancelled](const Error& failure) {
            if (!cancelled->load())
                events.push(TranscriptionEvent::failure(failure));
        },
        policy);
    if (!recognizer)
        return recognizer.error();
    handle->m_recognizer = std::move(recognizer).value();
    return handle;
}

// Set before the members are destroyed, so that an update arriving while the recogniser shuts down
// is dropped.
ParakeetStreamHandle::~ParakeetStreamHandle() { m_pumpCancelled->store(true); }

TranscriptionEvent ParakeetStreamHandle::eventFor(const StreamingUpdate& update) {
    if (!update.isConfirmed)
        return TranscriptionEvent::partial(update.text);
    TranscriptSegment segment;
    segment.text = update.text;
    // front() and back() need at least one token; without any, the segment keeps its default
    // times.
    if (!update.tokens.empty()) {
        segment.startTime = update.tokens.front().startTime;
        segment.endTime = update.tokens.back().endTime;
    }
    segment.confidence = double(update.confidence);
    for (const TokenTiming& token : update.tokens)
        segment.words.append({token.text, token.startTime, token.endTime});
    return TranscriptionEvent::finalSegment(std::move(segment));
}

Result<void> ParakeetStreamHandle::append(std::vector<float> samples, double sampleRate) {
    if (samples.empty())
        return {};
    // NaN would pass the comparison with 0, hence the separate test for a finite rate.
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || samples.size() > size_t(std::numeric_limits<int32_t>::max()))
        return TranscriptionError::audioFormatUnsupported().toError();
    m_recognizer->append(samples.data(), samples.size(), sampleRate);
    return {};
}

void ParakeetStreamHandle::finish() {
    if (m_finishCalled)
        return;
    m_finishCalled = true;
    m_recognizer->finish([events = events(), cancelled = m_pumpCancelled](const QString&) {
        // Set before the queue closes, so that no later update is pushed into a closed queue.
        cancelled->store(true);
        events.close();
    });
}

} // namespace vantrel
