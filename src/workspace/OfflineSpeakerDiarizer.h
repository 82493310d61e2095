// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/DiarizationProvider.h"
#include "workspace/SpeakerDiarizer.h"

#include <memory>

namespace vantrel {

/// The workspace's diariser in the application: the offline DiarizationProvider.
class OfflineSpeakerDiarizer : public SpeakerDiarizer {
public:
    /// Prepares the offline diariser through the speech-model store `settings` name; `done` runs on `context`'s thread.
    static void prepare(const Settings& settings, QObject* context,
                        std::function<void(Result<std::shared_ptr<SpeakerDiarizer>>)> done);

    explicit OfflineSpeakerDiarizer(std::shared_ptr<const DiarizationProvider> provider)
        : m_provider(std::move(provider)) {}

    QString id() const override { return m_provider->id(); }
    double modelLoadDuration() const override { return m_provider->modelLoadDuration(); }
    void diarize(std::vector<float> samples, QObject* context, const CancelToken& token, Diarized done) const override {
        m_provider->diarize(std::move(samples), context, token, std::move(done));
    }

private:
    std::shared_ptr<const DiarizationProvider> m_provider;
};

} // namespace vantrel
