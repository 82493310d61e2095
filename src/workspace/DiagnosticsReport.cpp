// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DiagnosticsReport.h"

#include "core/Format.h"

#include <QSet>

namespace vantrel {

namespace {

// Turns the measurements in `Inputs` into labelled rows, a one-line summary and a short speaker
// text. Each group has its own row builder, and groups() calls them all and drops those that
// return no rows. A measurement that was not taken usually leaves its row out, while the system
// rows stay and show a placeholder. Nothing is changed or cached, so each call formats the same
// inputs afresh.
constexpr double bytesPerMegabyte = 1048576.0;

// Rounded to whole units of 1048576 bytes: 157286400 bytes become "150 MB".
QString megabytes(quint64 bytes) { return format::c("%.0f MB", double(bytes) / bytesPerMegabyte); }

// Only an unset value leaves the row out; a measured zero is shown as "0.00 s".
void addSeconds(QList<DiagnosticsReport::Row>& rows, const QString& label, const std::optional<double>& seconds) {
    if (seconds)
        rows.append({label, format::c("%.2f s", *seconds)});
}

// A text that is set but empty still gets its row.
void addText(QList<DiagnosticsReport::Row>& rows, const QString& label, const std::optional<QString>& text) {
    if (text)
        rows.append({label, *text});
}

} // namespace

// With all three figures set this reads like "12.50× · 150 MB · 3.2s LLM". A missing figure takes
// its separator with it, because the parts are joined only at the end.
std::optional<QString> DiagnosticsReport::summary() const {
    QStringList parts;
    if (m_in.realtimeFactor)
        parts.append(format::c("%.2f\u00d7", *m_in.realtimeFactor));
    if (m_in.peakResidentBytes)
        parts.append(megabytes(*m_in.peakResidentBytes));
    if (m_in.enhancementDurationSeconds)
        parts.append(format::c("%.1fs LLM", *m_in.enhancementDurationSeconds));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00b7 "));
}

QList<DiagnosticsReport::Group> DiagnosticsReport::groups() const {
    const QList<Group> all{
        {QStringLiteral("ASR"), asrRows()},         {QStringLiteral("Diarization"), diarizationRows()},
        {QStringLiteral("Privacy"), privacyRows()}, {QStringLiteral("Enhancement"), enhancementRows()},
        {QStringLiteral("System"), systemRows()},
    };
    QList<Group> shown;
    // Diarization and System have rows in every case, so the result is never empty; the other
    // three groups can drop out.
    for (const Group& group : all)
        if (!group.rows.isEmpty())
            shown.append(group);
    return shown;
}

QList<DiagnosticsReport::Row> DiagnosticsReport::asrRows() const {
    QList<Row> rows;
    addSeconds(rows, QStringLiteral("Model load"), m_in.modelLoadSeconds);
    if (m_in.speechThreads)
        rows.append(
            {QStringLiteral("Compute"), QStringLiteral("CPU \u00b7 ggml \u00b7 %1 threads").arg(*m_in.speechThreads)});
    if (m_in.firstPartialLatencyMs)
        rows.append({QStringLiteral("First partial"), format::c("%.0f ms", *m_in.firstPartialLatencyMs)});
    if (m_in.realtimeFactor)
        rows.append({QStringLiteral("RTFx"), format::c("%.2f\u00d7", *m_in.realtimeFactor)});
    // An imported file's length is its audio's; the time its transcription took is no recording length.
    if (m_in.importedAudioSeconds) {
        // A 600 second file transcribed in 30 seconds shows Audio "600.0 s" and Processing "30.00
        // s". Without an imported length, the same duration field is shown as Recording.
        rows.append({QStringLiteral("Audio"), format::c("%.1f s", *m_in.importedAudioSeconds)});
        addSeconds(rows, QStringLiteral("Processing"), m_in.recordingDurationSeconds);
    } else if (m_in.recordingDurationSeconds) {
        rows.append({QStringLiteral("Recording"), format::c("%.1f s", *m_in.recordingDurationSeconds)});
    }
    if (m_in.peakResidentBytes)
        rows.append({QStringLiteral("Peak RSS"), megabytes(*m_in.peakResidentBytes)});
    return rows;
}

QList<DiagnosticsReport::Row> DiagnosticsReport::diarizationRows() const {
    QList<Row> rows{
        {QStringLiteral("Enabled"), m_in.diarizationEnabled ? QStringLiteral("yes") : QStringLiteral("no")}};
    // The status is also shown with diarization switched off as long as a duration is held, so the
    // time of a run does not appear without its outcome.
    if (m_in.diarizationEnabled || m_in.diarizationDurationSeconds)
        rows.append({QStringLiteral("Status"), m_in.diarizationStatus});
    addSeconds(rows, QStringLiteral("Model load"), m_in.diarizationModelLoadSeconds);
    addSeconds(rows, QStringLiteral("Duration"), m_in.diarizationDurationSeconds);
    // No segments means no row, rather than a count of 0.
    if (!m_in.speakerSegments.isEmpty())
        rows.append({QStringLiteral("Speakers"), QString::number(speakerCount(m_in.speakerSegments))});
    return rows;
}

QList<DiagnosticsReport::Row> DiagnosticsReport::privacyRows() const {
    if (!m_in.privacyMetrics)
        return {};
    const PrivacyMetrics& privacy = *m_in.privacyMetrics;
    QList<Row> rows{{QStringLiteral("Total"), format::c("%.2f s", privacy.totalSeconds)}};
    // Chunks alone are enough for this row, so an analysis that did not succeed still shows the
    // time it took and how far it was split.
    if (privacy.fmRanSuccessfully || privacy.fmChunkCount > 0) {
        const char* ending = privacy.fmChunkCount == 1 ? "" : "s";
        // The format expects a long long, so the count is cast to match it whatever its own
        // integer type is.
        rows.append({QStringLiteral("FM analysis"), format::c("%.2f s \u00b7 %lld chunk%s", privacy.fmSeconds,
                                                              qlonglong(privacy.fmChunkCount), ending)});
    }
    // These two counts are shown even at 0, which tells that the pass found nothing; drug fixes
    // appear only when there were some.
    rows.append({QStringLiteral("Regex spans"), QString::number(privacy.regexSpanCount)});
    rows.append({QStringLiteral("Entities redacted"), QString::number(privacy.entityCount)});
    if (privacy.drugSpanCount > 0)
        rows.append({QStringLiteral("Drug fixes"), QString::number(privacy.drugSpanCount)});
    return rows;
}

QList<DiagnosticsReport::Row> DiagnosticsReport::enhancementRows() const {
    QList<Row> rows;
    addText(rows, QStringLiteral("Model"), m_in.enhancementModelLabel);
    addText(rows, QStringLiteral("Backend"), m_in.enhancementProviderId);
    // The row compares the two sizes, so it needs both; one alone is not shown.
    if (m_in.enhancementInputChars && m_in.enhancementOutputChars)
        rows.append({QStringLiteral("Chars in / out"), QString::number(*m_in.enhancementInputChars) +
                                                           QStringLiteral(" \u2192 ") +
                                                           QString::number(*m_in.enhancementOutputChars)});
    addSeconds(rows, QStringLiteral("LLM call"), m_in.llmCallSeconds);
    addSeconds(rows, QStringLiteral("Total"), m_in.enhancementDurationSeconds);
    return rows;
}

QList<DiagnosticsReport::Row> DiagnosticsReport::systemRows() const {
    // Facts that could not be read show the dash from missingValue(), which keeps these four rows
    // in place. The thermal state differs: thermalText() turns anything it does not recognise into
    // "unknown".
    return {
        {QStringLiteral("OS"), m_in.machine.osVersion.value_or(DiagnosticsReport::missingValue())},
        {QStringLiteral("Device"), m_in.machine.deviceModel.value_or(DiagnosticsReport::missingValue())},
        {QStringLiteral("Thermal"), thermalText(m_in.machine.thermalState)},
        {QStringLiteral("Mic"), m_in.machine.microphone.value_or(DiagnosticsReport::missingValue())},
    };
}

std::optional<QString> DiagnosticsReport::diarizationSummary() const {
    // Segments held while a recording runs are not counted; the text then depends on the status
    // alone. Once recording is over, a speaker count takes precedence over the status.
    if (!m_in.isRecording && !m_in.speakerSegments.isEmpty()) {
        const int count = speakerCount(m_in.speakerSegments);
        return QString::number(count) + (count == 1 ? QStringLiteral(" speaker") : QStringLiteral(" speakers"));
    }
    // The status is matched by its exact text, so rewording either one where it is set would make
    // it disappear here without an error.
    if (m_in.diarizationStatus == QLatin1String("Diarizing captured audio") ||
        m_in.diarizationStatus == QLatin1String("Loading diarizer model"))
        return m_in.diarizationStatus;
    return std::nullopt;
}

// A speaker who talks several times counts once: segments from A, B and A give 2.
int DiagnosticsReport::speakerCount(const QList<SpeakerSegment>& segments) {
    QSet<QString> speakers;
    for (const SpeakerSegment& segment : segments)
        speakers.insert(segment.speakerId);
    return int(speakers.size());
}

// The string is a local static, so the returned reference stays valid after the call and
// value_or() can copy from it.
const QString& DiagnosticsReport::missingValue() {
    static const QString missing = QStringLiteral("\u2014");
    return missing;
}

QString DiagnosticsReport::thermalText(const QString& state) {
    static const QStringList known{QStringLiteral("nominal"), QStringLiteral("fair"), QStringLiteral("serious"),
                                   QStringLiteral("critical")};
    // The comparison is case-sensitive: "fair" is passed through, but "Fair" becomes "unknown".
    return known.contains(state) ? state : QStringLiteral("unknown");
}

} // namespace vantrel
