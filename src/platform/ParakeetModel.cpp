// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetModel.h"

#include "core/Log.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <parakeet.h>

// Opens speech model files with the parakeet library and hands each out as a shared read-only
// object. load() first sends the engine's log to the category below, then checks the path, then
// loads, so the engine's messages about the loading already go there.
VANTREL_LOG_CATEGORY(lcSpeechEngine, "SpeechEngine")

namespace vantrel {

namespace {

// The engine logs model facts (dimensions, timings) to standard error by default; they belong to our
// debug category instead. It never logs audio or recognised text.
void routeEngineLog() {
    static std::once_flag once;
    // The engine's log handler is global, so it is set once per process, even when several threads
    // load models together.
    std::call_once(once, [] {
        parakeet_log_set(
            [](ggml_log_level level, const char* text, void*) {
                if (level == GGML_LOG_LEVEL_ERROR)
                    qCWarning(lcSpeechEngine, "%s", text);
                else
                    qCDebug(lcSpeechEngine, "%s", text);
            },
            nullptr);
    });
}

} // namespace

// Runs when the last shared_ptr lets go; recognisers hold one, so the weights outlast their
// decoder states.
ParakeetModel::~ParakeetModel() { parakeet_free(m_context); }

Result<std::shared_ptr<const ParakeetModel>> ParakeetModel::load(const QString& path) {
    routeEngineLog();
    // A folder at the path fails here too, not just an absent file.
    if (!QFileInfo(path).isFile())
        return Error::failure(QStringLiteral("The speech model file is missing."),
                              QStringLiteral("no file at %1").arg(path));
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    parakeet_context* context =
        parakeet_init_from_file_with_params_no_state(QFile::encodeName(path).constData(), params);
    if (!context)
        return Error::failure(QStringLiteral("The speech model could not be loaded."),
                              QStringLiteral("the engine rejected %1").arg(path));
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<const ParakeetModel>(new ParakeetModel(context));
}

int ParakeetModel::maxFramesPerPass() const { return parakeet_model_n_audio_ctx(m_context); }

} // namespace vantrel
