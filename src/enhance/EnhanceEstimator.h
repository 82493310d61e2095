// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Observable.h"
#include "records/DictationHistoryItem.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace vantrel {

class Settings;

/**
 * Duration estimates from past enhance runs: the output length predicted by the expansion ratio of runs with
 * the same prompt, divided by the speed of runs with the same back end and model. Keeps at most 60 samples,
 * oldest first, in "enhanceEstimator.v1"; while it holds none it seeds itself from the newest history items
 * (the application asks again once its history has opened and whenever it changes). GUI thread only.
 */
class EnhanceEstimator : public ObservableObject {
    Q_OBJECT

public:
    struct Sample {
        QString providerId;
        QString modelKey; ///< the model id sent; seeded samples carry the history's model label
        QString promptId;
        qint64 inputChars = 0;
        qint64 outputChars = 0;
        double generationSeconds = 0;

        bool operator==(const Sample&) const = default;
        QJsonObject toJson() const;
        /// Every key required; throws json::DecodeError.
        static Sample fromJson(const QJsonValue& value);
    };

    struct Estimate {
        int count = 0;
        double value = 0; ///< the ratio, or characters per second
    };

    static constexpr int maxSamples = 60;
    static constexpr double priorExpansion = 0.85;
    /// Runs this short or shorter say nothing about a model's speed.
    static constexpr double minimumGenerationSeconds = 0.3;

    /// Loads the stored samples; when there are none, seeds from `history` (newest first) and saves.
    EnhanceEstimator(Settings& settings, const std::function<QList<DictationHistoryItem>()>& history,
                     QObject* parent = nullptr);

    /// While no samples are held, takes them from the qualifying runs of `history` (newest first) and saves;
    /// otherwise does nothing.
    void seedFromHistory(const QList<DictationHistoryItem>& history);

    const QList<Sample>& samples() const { return m_samples; }
    /// Notifies only when the list differs. Does not save.
    void setSamples(QList<Sample> samples);
    /// Appends one run, drops the oldest beyond 60, and saves.
    void record(const Sample& sample);
    void save() const;

    Estimate expansionEstimate(const QString& providerId, const QString& modelKey, const QString& promptId) const;
    Estimate rateEstimate(const QString& providerId, const QString& modelKey) const;

    /// "15 s" in steps of 5 s, never below "5 s"; "2 min" from a minute on.
    static QString durationLabel(double seconds);
    static double defaultRate(const QString& providerId);
    static double median(QList<double> values);

Q_SIGNALS:
    void samplesChanged();

private:
    Settings& m_settings;
    QList<Sample> m_samples;
};

} // namespace vantrel
