// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CaptureHandOver.h"

#include "speech/AudioConversion.h"

namespace vantrel {

CaptureHandOver::CaptureHandOver(std::shared_ptr<RealtimeTranscriptionHandle> handle, const Clock& clock,
                                 std::function<void()> wake)
    : m_clock(clock), m_handle(std::move(handle)), m_wake(std::move(wake)) {}

void CaptureHandOver::takeLevel(float level) {
    std::lock_guard lock(m_mutex);
    if (!m_handle)
        return;
    m_held.levels.push_back(level);
    wakeOnce();
}

void CaptureHandOver::takeFrames(const std::vector<float>& samples) {
    // The append runs under the lock, so close() waits for one in progress and none starts after it.
    std::lock_guard lock(m_mutex);
    if (!m_handle)
        return;
    if (!m_firstFrameAt)
        m_firstFrameAt = m_clock.now();
    m_held.samples.insert(m_held.samples.end(), samples.begin(), samples.end());
    const Result<void> appended = m_handle->append(samples, AudioConversion::targetSampleRate);
    m_held.appended = true;
    m_held.lastAppendFailed = !appended.ok();
    if (!appended.ok())
        m_held.failure = appended.error();
    wakeOnce();
}

CaptureHandOver::Collected CaptureHandOver::collect() {
    std::lock_guard lock(m_mutex);
    if (m_held.isEmpty()) {
        m_woken = false;
        return {};
    }
    return std::exchange(m_held, {});
}

std::optional<QDateTime> CaptureHandOver::firstFrameAt() const {
    std::lock_guard lock(m_mutex);
    return m_firstFrameAt;
}

void CaptureHandOver::close() {
    std::shared_ptr<RealtimeTranscriptionHandle> released;
    {
        std::lock_guard lock(m_mutex);
        released = std::move(m_handle);
        m_wake = nullptr;
    }
    // Let go outside the lock: a last owner's teardown stops the recogniser, which the capture thread must not
    // wait for.
}

void CaptureHandOver::wakeOnce() {
    if (m_woken || !m_wake)
        return;
    m_woken = true;
    m_wake();
}

} // namespace vantrel
