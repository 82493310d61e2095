// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/SpeakerDiarizer.h"

namespace vantrel::test {

/// A diariser whose answer the test scripts; it keeps the samples it was handed.
class ScriptedDiarizer : public SpeakerDiarizer {
public:
    Result<QList<SpeakerSegment>> turns = QList<SpeakerSegment>();
    std::function<void()> onDiarize; ///< runs just before the answer
    bool answers = true;             ///< false: it never answers, as a model stuck on its input
    mutable std::vector<float> received;
    mutable int calls = 0;

    QString id() const override { return QStringLiteral("scripted-offline-diarizer"); }
    double modelLoadDuration() const override { return 0.25; }

    void diarize(std::vector<float> samples, QObject* context, const CancelToken&, Diarized done) const override {
        ++calls;
        received = std::move(samples);
        if (!answers)
            return;
        postTo(context, [this, done] {
            if (onDiarize)
                onDiarize();
            done(turns);
        });
    }
};

inline SpeakerSegment speakerTurn(const QString& speaker, double start, double end) {
    return {QUuid::createUuid(), speaker, start, end};
}

} // namespace vantrel::test
