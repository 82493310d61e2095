// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceEstimator.h"

#include "core/Format.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "records/EnhanceBackEnd.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

// Estimates how long an enhance will take from the sizes and times of earlier runs. Samples come
// from the settings or, when none are there, from the dictation history, and each recorded run is
// added and saved. One estimate gives output length per input character, the other output
// characters per second; both take the median of the closest matching samples and fall back to a
// fixed figure when too few match.
VANTREL_DECLARE_LOG_CATEGORY(lcEnhanceEstimator)
VANTREL_LOG_CATEGORY(lcEnhanceEstimator, "EnhanceEstimator")

namespace vantrel {

namespace {

std::optional<QList<EnhanceEstimator::Sample>> decodeSamples(const QJsonDocument& document) {
    const Result<QList<EnhanceEstimator::Sample>> decoded =
        json::decode<QList<EnhanceEstimator::Sample>>([&document]() {
            return json::readArray<EnhanceEstimator::Sample>(document.array(), &EnhanceEstimator::Sample::fromJson);
        });
    // The array check is needed as well, because array() on any other document yields an empty
    // list, which would pass for a valid one.
    if (!document.isArray() || !decoded)
        return std::nullopt;
    return decoded.value();
}

} // namespace

QJsonObject EnhanceEstimator::Sample::toJson() const {
    return {{QStringLiteral("providerId"), providerId},   {QStringLiteral("modelKey"), modelKey},
            {QStringLiteral("promptId"), promptId},       {QStringLiteral("inputChars"), inputChars},
            {QStringLiteral("outputChars"), outputChars}, {QStringLiteral("generationSeconds"), generationSeconds}};
}

EnhanceEstimator::Sample EnhanceEstimator::Sample::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("estimator sample"));
    // The values are positional, so their order must follow the fields of Sample; two swapped
    // strings would still compile. The keys must stay those toJson() writes, or samples already
    // stored can no longer be read.
    return {reader.string(QStringLiteral("providerId")),   reader.string(QStringLiteral("modelKey")),
            reader.string(QStringLiteral("promptId")),     reader.integer(QStringLiteral("inputChars")),
            reader.integer(QStringLiteral("outputChars")), reader.number(QStringLiteral("generationSeconds"))};
}

EnhanceEstimator::EnhanceEstimator(Settings& settings, const std::function<QList<DictationHistoryItem>()>& history,
                                   QObject* parent)
    : ObservableObject(parent), m_settings(settings) {
    // An unreadable stored value counts as none and is replaced by seeding; it is not worth keeping aside.
    const std::optional<QString> stored = settings.optionalString(SettingsKeys::enhanceEstimator);
    if (stored) {
        if (auto decoded = decodeSamples(QJsonDocument::fromJson(stored->toUtf8())))
            m_samples = *decoded;
    }
    // Comes after the stored samples are loaded, since seeding gives up as soon as there is one.
    if (history)
        seedFromHistory(history());
}

void EnhanceEstimator::seedFromHistory(const QList<DictationHistoryItem>& history) {
    if (!m_samples.isEmpty())
        return;
    QList<Sample> collected;
    for (const DictationHistoryItem& item : history) {
        if (!item.metrics)
            continue;
        const SessionMetrics& metrics = *item.metrics;
        // The time of the model call alone is preferred; the duration of the whole enhancement
        // stands in when it was not measured.
        const std::optional<double> seconds =
            metrics.llmCallSeconds ? metrics.llmCallSeconds : metrics.enhancementDurationSeconds;
        if (!metrics.enhancementProviderId || !metrics.enhancementInputChars || !metrics.enhancementOutputChars ||
            !seconds)
            continue;
        // Zero sizes or very short times would give meaningless ratios and rates.
        if (*metrics.enhancementInputChars <= 0 || *metrics.enhancementOutputChars <= 0 ||
            *seconds <= minimumGenerationSeconds)
            continue;
        // A missing model label or prompt becomes an empty string; such a sample can still count
        // towards its provider's rate.
        collected.append({*metrics.enhancementProviderId, metrics.enhancementModelLabel.value_or(QString()),
                          metrics.enhancementPromptId.value_or(QString()), *metrics.enhancementInputChars,
                          *metrics.enhancementOutputChars, *seconds});
    }
    if (collected.isEmpty())
        return;
    // Counted before the cut to maxSamples, so the log may name more samples than are kept.
    const qsizetype found = collected.size();
    // The history lists the newest first: keep the newest runs, stored oldest first like recorded ones.
    collected = collected.mid(0, maxSamples);
    std::reverse(collected.begin(), collected.end());
    setSamples(collected);
    save();
    qCInfo(lcEnhanceEstimator, "seeded %ld sample(s) from existing history", static_cast<long>(found));
}

void EnhanceEstimator::setSamples(QList<Sample> samples) {
    setField(m_samples, std::move(samples), &EnhanceEstimator::samplesChanged);
}

void EnhanceEstimator::record(const Sample& sample) {
    QList<Sample> samples = m_samples;
    samples.append(sample);
    // The oldest sample stands first and goes first. The loop also shortens a stored list that was
    // longer than the limit, as loading does not trim it.
    while (samples.size() > maxSamples)
        samples.removeFirst();
    setSamples(std::move(samples));
    save();
}

void EnhanceEstimator::save() const {
    QJsonArray array;
    for (const Sample& sample : m_samples)
        array.append(sample.toJson());
    m_settings.writeJson(SettingsKeys::enhanceEstimator, QJsonDocument(array));
}

EnhanceEstimator::Estimate EnhanceEstimator::expansionEstimate(const QString& providerId, const QString& modelKey,
                                                               const QString& promptId) const {
    QList<const Sample*> exact;
    QList<const Sample*> samePrompt;
    for (const Sample& sample : m_samples) {
        if (sample.promptId != promptId)
            continue;
        samePrompt.append(&sample);
        if (sample.modelKey == modelKey && sample.providerId == providerId)
            exact.append(&sample);
    }
    // Three runs with the same prompt, model and provider are enough by themselves. Otherwise two
    // runs of the prompt on any model will do: two exact runs and one from another model give
    // three samples. A single run is not relied on.
    const QList<const Sample*> chosen = exact.size() >= 3        ? exact
                                        : samePrompt.size() >= 2 ? samePrompt
                                                                 : QList<const Sample*>();
    QList<double> ratios;
    for (const Sample* sample : chosen) {
        // Checked again here because record() accepts samples without the filter that seeding
        // applies. 1000 characters in and 1500 out give 1.5.
        if (sample->inputChars > 0)
            ratios.append(double(sample->outputChars) / double(sample->inputChars));
    }
    // A count of 0 tells the caller that the figure is the built-in one, not a measured one.
    if (ratios.isEmpty())
        return {0, priorExpansion};
    return {int(chosen.size()), median(ratios)};
}

// The prompt plays no part here, and samples of other providers are left out even when the model
// key is the same.
EnhanceEstimator::Estimate EnhanceEstimator::rateEstimate(const QString& providerId, const QString& modelKey) const {
    QList<const Sample*> exact;
    QList<const Sample*> sameProvider;
    for (const Sample& sample : m_samples) {
        if (sample.providerId != providerId)
            continue;
        sameProvider.append(&sample);
        if (sample.modelKey == modelKey)
            exact.append(&sample);
    }
    const QList<const Sample*> chosen = exact.size() >= 3          ? exact
                                        : sameProvider.size() >= 3 ? sameProvider
                                                                   : QList<const Sample*>();
    QList<double> rates;
    for (const Sample* sample : chosen) {
        // Keeps the division away from zero and tiny times; 3000 characters in 20 s give 150 per
        // second.
        if (sample->generationSeconds > minimumGenerationSeconds)
            rates.append(double(sample->outputChars) / sample->generationSeconds);
    }
    if (rates.isEmpty())
        return {0, defaultRate(providerId)};
    return {int(chosen.size()), median(rates)};
}

QString EnhanceEstimator::durationLabel(double seconds) {
    // Rounds to steps of five: 42 s reads "40 s", 58 s reads "60 s", and 1 s is raised to "5 s".
    if (seconds < 60) // std::round rounds halves away from zero; a few seconds still read "5 s"
        return QStringLiteral("%1 s").arg(format::fixed(std::max(5.0, std::round(seconds / 5) * 5), 0));
    // Whole minutes, halves upwards: 89 s reads "1 min", 90 s reads "2 min".
    return QStringLiteral("%1 min").arg(format::fixed(std::round(seconds / 60), 0));
}

double EnhanceEstimator::defaultRate(const QString& providerId) {
    const std::optional<EnhanceProviderID> backEnd = enhanceProviderFromRawValue(providerId);
    // An id that names no known back end gets 130 characters per second.
    return backEnd ? enhanceBackEnd(*backEnd).typicalCharsPerSecond : 130;
}

// Takes its list by value because it sorts it. One unusually slow or fast run hardly moves a
// median, where it would pull an average.
double EnhanceEstimator::median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An even count averages the two middle values: 1.2, 1.4, 1.6 and 2.0 give 1.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace vantrel
