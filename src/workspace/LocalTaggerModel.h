// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/TaggerModel.h"
#include "ondevice/LocalModelSpec.h"

#include <QObject>

namespace vantrel {

class LocalModelLoader;

/**
 * The medication tagger's model: the local model its LocalModelSpec names, through the shared loader
 * (fetched when it is not on disk), one whole reply per request from a language-model session in that
 * model's own context. A load failure reaches the caller unchanged.
 *
 * GUI thread; answers come on it. The loader must outlive this model.
 */
class LocalTaggerModel final : public QObject, public TaggerModel {
    Q_OBJECT

public:
    LocalTaggerModel(LocalModelLoader& loader, LocalModelSpec spec, QObject* parent = nullptr);

    void respond(const Request& request, const CancelToken& token, std::function<void(Result<QString>)> done) override;

    /// The failure of a dictation, or a reply, that runs past the end of the context.
    static Error tooLongError(const QString& detail = {});

private:
    LocalModelLoader& m_loader;
    LocalModelSpec m_spec;
};

} // namespace vantrel
