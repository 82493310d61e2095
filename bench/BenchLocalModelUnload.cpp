// SPDX-License-Identifier: GPL-3.0-or-later
// Resident memory around the local model's life in the application's loader: before it loads, loaded with
// one context of the local model's size used and returned (as after an enhance), and after local Enhance is
// switched off (the loader unloads). Goal: back within 50 MB of the figure before loading.
#include "core/Settings.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"
#include "platform/ResidentMemory.h"
#include "support/QwenFixtureModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace vantrel;
using vantrel::test::QwenFixtureModel;

namespace {

double megabytes() { return double(ResidentMemory::currentBytes().value_or(0)) / 1e6; }

/// One round: false when the model could not be written or loaded.
bool measure(const char* name, const QwenFixtureModel::Dimensions& dimensions) {
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.ini")));
    const LocalModelSpec spec = LocalModelSpec::utilityModel(settings);
    LocalModelLoader loader(folder.filePath(QStringLiteral("models")));
    QDir().mkpath(loader.modelFolder(spec));
    if (!QwenFixtureModel::write(loader.modelFolder(spec) + QStringLiteral("/model.gguf"), dimensions)) {
        std::printf("%s: could not write the model\n", name);
        return false;
    }
    const double before = megabytes();

    std::optional<Result<LocalModelLoader::Weights>> loaded;
    loader.load(spec, {}, CancelToken(),
                [&loaded](const Result<LocalModelLoader::Weights>& weights) { loaded = weights; });
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!*loaded) {
        std::printf("%s: could not load the model: %s\n", name, qPrintable(loaded->error().detail));
        return false;
    }
    {
        const LocalModelLoader::Weights model = loaded->value();
        loaded.reset();
        Result<std::unique_ptr<LlamaContext>> context =
            model->takeContext(spec.contextTokens, LlamaContext::defaultThreads());
        if (!context) {
            std::printf("%s: no context: %s\n", name, qPrintable(context.error().detail));
            return false;
        }
        model->returnContext(std::move(context).value());
        std::printf("%-24s before loading %8.1f MB, loaded %8.1f MB (weights %.1f MB, %d idle context of %d tokens)",
                    name, before, megabytes(), double(model->weightBytes()) / 1e6, model->idleContexts(),
                    spec.contextTokens);
    }
    loader.unload(); // what switching local Enhance off does
    const double after = megabytes();
    std::printf(", switched off %8.1f MB: %+.1f MB against before loading (aim: within 50 MB)\n", after,
                after - before);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QwenFixtureModel::Dimensions medium;
    medium.embedding = 1024;
    medium.layers = 8;
    medium.heads = 8;
    medium.kvHeads = 4;
    medium.headSize = 128;
    medium.feedForward = 3072;
    const bool ok =
        measure("tiny fixture model", QwenFixtureModel::tiny()) && measure("1024-wide, 8-layer model", medium);
    return ok ? 0 : 1;
}
