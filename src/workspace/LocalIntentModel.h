// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/IntentExtraction.h"
#include "ondevice/LocalModelLoader.h"
#include "ondevice/LocalModelSpec.h"

#include <QObject>

#include <functional>

namespace vantrel {

/**
 * Intent detection on the local utility model: loads it through the shared loader (fetching it first when it
 * is not on disk, with the loader's progress), runs the extraction's prompt as the instructions of one chat
 * session at temperature 0 with the text itself as the one user message, and reads the whole reply, without
 * the model's special-token markers, with the extraction's reader against that text.
 *
 * Failures of the loader, the runtime and the reader reach the caller unchanged; a cancelled call answers
 * with the cancellation, also when the reply had already come. Nothing is retried.
 *
 * GUI thread; answers and progress come on it. The loader must outlive this model.
 */
class LocalIntentModel final : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(Result<QList<DetectedIntent>>)>;

    LocalIntentModel(LocalModelLoader& loader, LocalModelSpec spec, QObject* parent = nullptr);

    void detect(const QString& text, const IntentExtraction& extraction, LocalModelLoader::Progress progress,
                const CancelToken& token, Done done);

private:
    LocalModelLoader& m_loader;
    LocalModelSpec m_spec;
};

} // namespace vantrel
