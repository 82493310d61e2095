// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/WordTiming.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/**
 * One recognised stretch of speech. A plain value: equality and hashing cover every field, the id included,
 * so two segments with the same text and times but different ids are unequal.
 */
struct TranscriptSegment {
    QUuid id = QUuid::createUuid(); ///< fixed at creation; each new segment gets a fresh random id
    QString text;
    double startTime = 0;              ///< seconds; 0 where the producer has no timing
    double endTime = 0;                ///< seconds
    std::optional<QString> speakerTag; ///< set by speaker attribution; absent from the recogniser
    std::optional<double> confidence;  ///< the recogniser's confidence, when it gives one
    QList<WordTiming> words;           ///< empty where the producer gives no timings

    bool operator==(const TranscriptSegment&) const = default;
};

size_t qHash(const TranscriptSegment& segment, size_t seed = 0);

/// The segments' texts in order, one space between neighbours; nothing is trimmed or skipped.
QString joinedTranscriptText(const QList<TranscriptSegment>& segments);

} // namespace vantrel
