// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "enhance/OnDeviceAnalysisPass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace vantrel::test {

/// One span as the model writes it.
struct ModelSpan {
    QString type;
    QString text;
    QString replacement;
};

/// The analysis JSON a model would write for these spans.
inline QString analysisJson(const QList<ModelSpan>& pii, const QList<ModelSpan>& drugs = {}) {
    const auto array = [](const QList<ModelSpan>& spans) {
        QJsonArray out;
        for (const ModelSpan& span : spans)
            out.append(QJsonObject{{"type", span.type}, {"text", span.text}, {"replacement", span.replacement}});
        return out;
    };
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"piiSpans", array(pii)}, {"drugSpans", array(drugs)}})
                                 .toJson(QJsonDocument::Compact));
}

inline GenerationError overflow() {
    return {GenerationError::Kind::exceededContextWindowSize, QStringLiteral("window full"),
            Error::failure(QStringLiteral("too long"))};
}

/**
 * An on-device model played by a function from the chunk (and the turn's number, from 1) to its reply; it
 * answers queued, as the real one does, and keeps the chunks it was given.
 */
class FakeAnalysisModel {
public:
    using Answer = std::function<GenerationResult(const QString& chunk, int turn)>;

    explicit FakeAnalysisModel(Answer answer = {}) : m_state(std::make_shared<State>()) {
        m_state->answer = std::move(answer);
    }

    void setAvailable(bool available) { m_state->available = available; }
    void setAnswer(Answer answer) { m_state->answer = std::move(answer); }
    const QStringList& chunks() const { return m_state->chunks; }

    OnDeviceAnalysisPass::Model model() const {
        OnDeviceAnalysisPass::Model model;
        model.isAvailable = [state = m_state] { return state->available; };
        model.respond = [state = m_state](const QString& chunk, QObject* context, const CancelToken&,
                                          LanguageModelSession::Done done) {
            state->chunks.append(chunk);
            GenerationResult result =
                state->answer ? state->answer(chunk, int(state->chunks.size())) : GenerationResult(analysisJson({}));
            postTo(context, [result, done] { done(result); });
        };
        return model;
    }

private:
    struct State {
        bool available = true;
        Answer answer;
        QStringList chunks;
    };
    std::shared_ptr<State> m_state;
};

} // namespace vantrel::test
