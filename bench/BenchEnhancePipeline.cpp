// SPDX-License-Identifier: GPL-3.0-or-later
// The enhance pipeline's own time (everything but the model call) on a 10,000-word transcript. Target: < 20 ms.
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace vantrel;

namespace {

/// Answers at once with the transcript it was given, so only the pipeline is measured.
class EchoProvider final : public EnhanceProvider {
public:
    EnhanceProviderID id() const override { return EnhanceProviderID::cloud; }
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    // Calls `done` before it returns, on the caller's thread, so whatever the callback does falls
    // inside the caller's time.
    void enhance(EnhanceRequest request, const CancelToken&,
                 std::function<void(Result<EnhanceResponse>)> done) override {
        EnhanceResponse response;
        response.enhancedText = request.transcript + QStringLiteral(" \u2014 done");
        response.modelLabel = QStringLiteral("echo");
        response.usedProviderId = id();
        // A fixed figure to report; no second is spent waiting.
        response.llmCallSeconds = 1.0;
        done(response);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // In the temporary folder, which is declared first and so outlives the settings.
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    SessionStore session(settings);
    session.setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
    QStringList words;
    // Multiples of 17 from 0 to 9996 give 589 words ending in a dash; the rest cycle through word0
    // to word49.
    for (int i = 0; i < 10000; ++i)
        words.append(i % 17 == 0 ? QStringLiteral("metoprolol\u2014") : QStringLiteral("word%1").arg(i % 50));
    session.setTranscriptText(words.join(QLatin1Char(' ')));
    PromptStore prompts(settings, {});
    EnhanceEstimator estimator(settings, nullptr);
    std::vector<std::unique_ptr<EnhanceProvider>> providers;
    // A `unique_ptr` cannot be copied, so the list is filled here and then moved into the
    // registry.
    providers.push_back(std::make_unique<EchoProvider>());
    EnhanceProviderRegistry registry(std::move(providers));
    EnhanceRun run(session, registry, estimator, prompts);

    constexpr int rounds = 20;
    QElapsedTimer timer;
    timer.start();
    // No event loop runs between rounds: work queued for later would not be counted.
    for (int i = 0; i < rounds; ++i)
        run.start();
    // Mean wall time: 200,000,000 ns over 20 rounds is 200 ms, or 10 ms per run.
    const double perRun = double(timer.nsecsElapsed()) / 1e6 / rounds;
    std::printf("enhance pipeline, 10000 words: %.2f ms per run (target < 20 ms), %lld versions\n", perRun,
                static_cast<long long>(session.versions().size()));
    // A missed target shows only in the printed line, not in the exit code.
    return 0;
}
