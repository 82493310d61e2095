// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ParakeetModel.h"
#include "platform/StreamingRecognizer.h"
#include "speech/TranscriptionProvider.h"

#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

/**
 * The on-device speech engine: Parakeet TDT 0.6B v3 (English and 24 other European languages) on the CPU
 * through the ggml recogniser; a converted v2 file loads too. Created once its model has loaded; batch calls
 * each make their own recogniser and share only the model, and every live stream decodes with `streaming`.
 */
class ParakeetProvider : public TranscriptionProvider {
public:
    /// Progress of the model preparation: an optional fraction (0…1) and a status text.
    using ModelProgress = std::function<void(std::optional<double> fraction, const QString& text)>;
    using ModelDone = std::function<void(Result<std::shared_ptr<const ParakeetModel>>)>;
    /// Obtains the model (the shared speech-model store in the application, a fixture in tests).
    using ModelLoader =
        std::function<void(ModelProgress progress, QObject* context, const CancelToken& token, ModelDone done)>;
    using ProviderDone = std::function<void(Result<std::shared_ptr<ParakeetProvider>>)>;

    /**
     * Loads the model through `loader` and makes the provider; `done` runs on `context`'s thread. A load
     * failure comes back as TranscriptionError::modelLoadFailed with the underlying error's description.
     */
    static void create(const ModelLoader& loader, ModelProgress progress, QObject* context, const CancelToken& token,
                       ProviderDone done, StreamingRecognizer::Policy streaming = {});

    QString id() const override { return QStringLiteral("parakeet-tdt-v2-ane"); }
    QString displayName() const override { return QStringLiteral("Parakeet TDT v3 · multilingual (on-device)"); }
    TranscriptionCapabilities capabilities() const override;

    /// One segment: the whole text as recognised (possibly empty), from 0 to the audio's duration.
    void transcribe(const QString& filePath, QObject* context, const CancelToken& token, BatchProgress progress,
                    BatchDone done) override;
    /// Mono 16 kHz samples to one segment per recognised word.
    void transcribeWords(std::vector<float> samples, QObject* context, const CancelToken& token, BatchProgress progress,
                         WordsDone done) override;
    void startRealtime(QObject* context, RealtimeDone done) override;

private:
    ParakeetProvider(std::shared_ptr<const ParakeetModel> model, StreamingRecognizer::Policy streaming)
        : m_model(std::move(model)), m_streaming(streaming) {}

    std::shared_ptr<const ParakeetModel> m_model;
    StreamingRecognizer::Policy m_streaming;
};

} // namespace vantrel
