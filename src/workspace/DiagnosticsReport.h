// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/MachineFacts.h"
#include "records/PrivacyMetrics.h"
#include "records/SpeakerSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * The live diagnostics of the workbench: what the current session measured, formatted without
 * localisation (a full stop as decimal separator), grouped "ASR", "Diarization", "Privacy", "Enhancement",
 * "System". Pure formatting: the caller reads the session and the machine and fills `Inputs`.
 */
class DiagnosticsReport {
public:
    struct Inputs {
        bool isRecording = false;
        std::optional<double> modelLoadSeconds;
        /// Once the speech model is loaded: the CPU threads it runs on (through ggml).
        std::optional<int> speechThreads;
        std::optional<double> firstPartialLatencyMs;
        std::optional<double> realtimeFactor;
        std::optional<double> recordingDurationSeconds; ///< for an imported file, the time its transcription took
        std::optional<double> importedAudioSeconds;     ///< an imported file's audio length; none for a recording
        std::optional<quint64> peakResidentBytes;
        bool diarizationEnabled = false;
        QString diarizationStatus;
        std::optional<double> diarizationModelLoadSeconds;
        std::optional<double> diarizationDurationSeconds;
        QList<SpeakerSegment> speakerSegments;
        std::optional<PrivacyMetrics> privacyMetrics;
        std::optional<QString> enhancementModelLabel;
        std::optional<QString> enhancementProviderId;
        std::optional<qint64> enhancementInputChars;
        std::optional<qint64> enhancementOutputChars;
        std::optional<double> llmCallSeconds;
        std::optional<double> enhancementDurationSeconds;
        MachineFacts machine; ///< read while the diagnostics are open
    };

    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };

    struct Group {
        QString title;
        QList<Row> rows;
        bool operator==(const Group&) const = default;
    };

    explicit DiagnosticsReport(Inputs inputs) : m_in(std::move(inputs)) {}

    /// The collapsed label's summary: RTFx, peak memory and LLM time joined by " · "; none when none exists.
    std::optional<QString> summary() const;
    /// The non-empty groups in their fixed order.
    QList<Group> groups() const;

    QList<Row> asrRows() const;
    QList<Row> diarizationRows() const;
    QList<Row> privacyRows() const;
    QList<Row> enhancementRows() const;
    QList<Row> systemRows() const;

    /// The speaker text beside the speaker-labels switch: "2 speakers", an in-progress status, or none.
    std::optional<QString> diarizationSummary() const;

    /// Number of distinct speaker ids.
    static int speakerCount(const QList<SpeakerSegment>& segments);
    /// "nominal", "fair", "serious", "critical"; anything else "unknown".
    static QString thermalText(const QString& state);
    /// The value of a row whose figure is not known ("—").
    static const QString& missingValue();

private:
    Inputs m_in;
};

} // namespace vantrel
