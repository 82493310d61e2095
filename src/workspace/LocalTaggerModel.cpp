// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/LocalTaggerModel.h"

#include "ondevice/LocalModelLoader.h"
#include "platform/LanguageModelSession.h"
#include "workspace/HeldModelWeights.h"

#include <QPointer>

namespace vantrel {

// Answers one tagger request by loading the weights and then generating a single reply in a fresh
// session, so no conversation carries over between requests. The request is copied into the load
// callback, and a weak pointer guards the model across the wait. Context overflow gets its own
// error; other failures pass through.
LocalTaggerModel::LocalTaggerModel(LocalModelLoader& loader, LocalModelSpec spec, QObject* parent)
    : QObject(parent), m_loader(loader), m_spec(std::move(spec)) {}

Error LocalTaggerModel::tooLongError(const QString& detail) {
    return Error::failure(QStringLiteral("The dictation and its tags do not fit in the local model's context."),
                          detail);
}

void LocalTaggerModel::respond(const Request& request, const CancelToken& token,
                               std::function<void(Result<QString>)> done) {
    QPointer<LocalTaggerModel> self(this);
    LocalModelLoader::Progress progress;
    // The loader reports a fraction and a label, but the request takes only the label. Without a
    // listener the loader gets an empty function, not a wrapper that would call one.
    if (request.progress)
        progress = [report = request.progress](std::optional<double>, const QString& label) { report(label); };
    m_loader.load(m_spec, std::move(progress), token,
                  [self, request, token, done = std::move(done)](Result<LocalModelLoader::Weights> model) {
                      // When the model was destroyed during the load, the request ends without an
                      // answer.
                      if (!self)
                          return;
                      if (!model)
                          return done(model.error());
                      GenerationOptions options;
                      // Sampling comes from the request, so the caller decides how much the
                      // replies may vary.
                      options.temperature = request.temperature;
                      options.topP = request.topP;
                      const LanguageModelSession session(heldModelWeights(model.value()), request.instructions,
                                                         self->m_spec.contextTokens);
                      session.respond(request.userTurn, options, self, token, [self, done](GenerationResult result) {
                          if (const QString* reply = std::get_if<QString>(&result))
                              return done(self->m_spec.cleaned(*reply));
                          const GenerationError& error = std::get<GenerationError>(result);
                          const bool tooLong = error.kind == GenerationError::Kind::exceededContextWindowSize;
                          // The overflow's debug description becomes the error's detail, keeping
                          // the message readable.
                          done(tooLong ? tooLongError(error.debugDescription) : error.error);
                      });
                  });
}

} // namespace vantrel
