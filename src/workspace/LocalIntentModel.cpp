// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/LocalIntentModel.h"

#include "platform/LanguageModelSession.h"
#include "workspace/HeldModelWeights.h"

#include <QPointer>

namespace vantrel {

// Turns a text into detected intents in two asynchronous steps: the loader delivers the weights,
// then a one-off session generates a reply that the extraction's parser reads. Both callbacks hold
// the model through a weak pointer and carry their own copies of the text and the parser, so the
// caller's references need not last beyond the call.
LocalIntentModel::LocalIntentModel(LocalModelLoader& loader, LocalModelSpec spec, QObject* parent)
    : QObject(parent), m_loader(loader), m_spec(std::move(spec)) {}

void LocalIntentModel::detect(const QString& text, const IntentExtraction& extraction,
                              LocalModelLoader::Progress progress, const CancelToken& token, Done done) {
    QPointer<LocalIntentModel> self(this);
    m_loader.load(m_spec, std::move(progress), token,
                  [self, text, extraction, token, done = std::move(done)](Result<LocalModelLoader::Weights> model) {
                      if (!self)
                          return;
                      // A load error, a cancellation included, ends the call here before any
                      // session is built.
                      if (!model)
                          return done(model.error());
                      // Greedy whatever the enhance settings say: the same dictation gives the same intents.
                      GenerationOptions options;
                      options.temperature = 0;
                      // A top-p of 1 keeps the whole distribution, so this setting cuts off no
                      // token.
                      options.topP = 1.0;
                      const LanguageModelSession session(heldModelWeights(model.value()), extraction.systemPrompt,
                                                         self->m_spec.contextTokens);
                      session.respond(text, options, self, token,
                                      [self, text, parse = extraction.parse, token, done](GenerationResult result) {
                                          // Checked before the reply is looked at, so a finished
                                          // reply is not parsed once the caller has cancelled.
                                          if (token.isCancelled())
                                              return done(Error::cancelled());
                                          // The parser gets the cleaned reply together with the
                                          // text the model was given.
                                          if (const QString* reply = std::get_if<QString>(&result))
                                              return done(parse(self->m_spec.cleaned(*reply), text));
                                          done(std::get<GenerationError>(result).error);
                                      });
                  });
}

} // namespace vantrel
