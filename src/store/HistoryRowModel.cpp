// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryRowModel.h"

#include "core/Format.h"

#include <QLocale>
#include <QRegularExpression>

namespace vantrel {

namespace {

using Row = HistoryRowModel::DiagnosticsRow;

// An absent value adds no row instead of a zero, so a group with nothing measured stays empty and
// diagnosticsGroups() can leave it out. A value that is present but 0 still shows, as "0.00 s".
void addSeconds(QList<Row>& rows, const char* label, const std::optional<double>& seconds) {
    if (seconds)
        rows.append({QString::fromLatin1(label), format::c("%.2f s", *seconds)});
}

// Only an absent text is skipped; one that is present but empty still makes a row, with a blank
// value.
void addText(QList<Row>& rows, const char* label, const std::optional<QString>& text) {
    if (text)
        rows.append({QString::fromLatin1(label), *text});
}

void addCount(QList<Row>& rows, const char* label, const std::optional<qint64>& count) {
    if (count)
        rows.append({QString::fromLatin1(label), QString::number(*count)});
}

// The locale's long date without the weekday and with abbreviated month names: the "medium" style.
QString mediumDateTimeFormat() {
    // Works on the locale's pattern, not on a formatted date: "dddd, MMMM d, yyyy" loses "dddd, "
    // and becomes "MMM d, yyyy", and the short time pattern is then added after a comma. The order
    // of day, month and year stays the locale's own.
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(QRegularExpression(QStringLiteral("dddd[,\\s]*")));
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return date.trimmed() + QStringLiteral(", ") + locale.timeFormat(QLocale::ShortFormat);
}

} // namespace

// The count is one more than versionCount(), so 0 reads "1 version" and 2 reads "3 versions". Only
// the header and that count are used, so the session's item is not asked for here.
QString HistoryRowModel::subtitleText(const StoredSession& session) {
    const qsizetype texts = session.versionCount() + 1;
    const QString count =
        texts == 1 ? QStringLiteral("1 version") : QString::number(texts) + QStringLiteral(" versions");
    return count + QStringLiteral(" · ") + formatDate(session.header().updatedAt);
}

// A patient whose name is empty or only white space gets no chip, just as if there were no
// patient. Otherwise the chip is the patient's display line without "RE: ".
std::optional<QString> HistoryRowModel::patientChipText(const DictationHistoryItem& item) {
    if (!item.patient || item.patient->name.trimmed().isEmpty())
        return std::nullopt;
    return item.patient->displayLine().remove(QStringLiteral("RE: "));
}

// The caller supplies the count; nothing is looked up here. A count of 1 gives no badge, 2 gives
// "2 visits", and an item without a patient key gets none whatever the count.
std::optional<QString> HistoryRowModel::visitsBadgeText(const DictationHistoryItem& item, int patientCount) {
    if (!item.patientKey || patientCount < 2)
        return std::nullopt;
    return QString::number(patientCount) + QStringLiteral(" visits");
}

QString HistoryRowModel::visitsBadgeToolTip(int patientCount) {
    return QStringLiteral("This patient appears in ") + QString::number(patientCount) +
           QStringLiteral(" saved documents");
}

QString HistoryRowModel::formatDate(const QDateTime& date) {
    // Built on the first call and kept for the rest of the process, so the regular expression does
    // not run for each row. The date is converted to local time before it is formatted.
    static const QString format = mediumDateTimeFormat();
    return QLocale().toString(date.toLocalTime(), format);
}

// Rows appear in the order they are appended, and each depends on its own metric, so a partly
// filled record gives a shorter list, not placeholders.
QList<Row> HistoryRowModel::asrRows(const SessionMetrics& metrics) {
    QList<Row> rows;
    addSeconds(rows, "Model load", metrics.modelLoadSeconds);
    // Speech is recognised on the CPU through ggml here; a record that says otherwise names nothing we run.
    if (metrics.speechProviderReady.value_or(false))
        rows.append({QStringLiteral("Compute"), QStringLiteral("CPU (ggml)")});
    if (metrics.firstPartialLatencyMs)
        rows.append({QStringLiteral("First partial"), format::c("%.0f ms", *metrics.firstPartialLatencyMs)});
    if (metrics.realtimeFactor)
        rows.append({QStringLiteral("RTFx"), format::c("%.2f×", *metrics.realtimeFactor)});
    // An imported file's length is its audio's; the time its transcription took is no recording length.
    if (metrics.importedAudioSeconds) {
        rows.append({QStringLiteral("Audio"), format::c("%.1f s", *metrics.importedAudioSeconds)});
        addSeconds(rows, "Processing", metrics.recordingDurationSeconds);
    } else if (metrics.recordingDurationSeconds) {
        // The same metric takes a different label here. With 90 s of imported audio and a duration
        // of 12.5 s the rows are "Audio 90.0 s" and "Processing 12.50 s"; without imported audio,
        // the 12.5 s alone becomes "Recording 12.5 s".
        rows.append({QStringLiteral("Recording"), format::c("%.1f s", *metrics.recordingDurationSeconds)});
    }
    if (metrics.peakResidentBytes) {
        // A negative count is shown as a dash, unlike an absent one, which gives no row. The
        // divisor is 1024 × 1024, so 157286400 bytes read "150 MB".
        const qint64 bytes = *metrics.peakResidentBytes;
        rows.append({QStringLiteral("Peak RSS"),
                     bytes < 0 ? QStringLiteral("—") : format::c("%.0f MB", double(bytes) / 1048576.0)});
    }
    return rows;
}

QList<Row> HistoryRowModel::diarizationRows(const SessionMetrics& metrics) {
    QList<Row> rows;
    addSeconds(rows, "Model load", metrics.diarizationModelLoadSeconds);
    addSeconds(rows, "Duration", metrics.diarizationDurationSeconds);
    addCount(rows, "Speakers", metrics.speakerCount);
    return rows;
}

QList<Row> HistoryRowModel::privacyRows(const SessionMetrics& metrics) {
    QList<Row> rows;
    // Without privacy metrics the group stays empty and is not shown. Once they exist, the total,
    // the regex spans and the redacted entities are listed even at zero.
    if (!metrics.privacyMetrics)
        return rows;
    const PrivacyMetrics& privacy = *metrics.privacyMetrics;
    rows.append({QStringLiteral("Total"), format::c("%.2f s", privacy.totalSeconds)});
    // Either sign of work is enough: a successful run with no chunks still gets its row, and so
    // does an unsuccessful one that counted some. One chunk reads "1 chunk", while 0 or 3 take the
    // plural.
    if (privacy.fmRanSuccessfully || privacy.fmChunkCount > 0)
        rows.append({QStringLiteral("FM analysis"),
                     format::c("%.2f s · %lld chunk%s", privacy.fmSeconds, static_cast<long long>(privacy.fmChunkCount),
                               privacy.fmChunkCount == 1 ? "" : "s")});
    rows.append({QStringLiteral("Regex spans"), QString::number(privacy.regexSpanCount)});
    rows.append({QStringLiteral("Entities redacted"), QString::number(privacy.entityCount)});
    if (privacy.drugSpanCount > 0)
        rows.append({QStringLiteral("Drug fixes"), QString::number(privacy.drugSpanCount)});
    return rows;
}

QList<Row> HistoryRowModel::enhancementRows(const SessionMetrics& metrics) {
    QList<Row> rows;
    addText(rows, "Model", metrics.enhancementModelLabel);
    addText(rows, "Backend", metrics.enhancementProviderId);
    // Both counts are needed, as the row shows them as a pair; with only one of them known it is
    // left out.
    if (metrics.enhancementInputChars && metrics.enhancementOutputChars)
        rows.append({QStringLiteral("Chars in / out"), QString::number(*metrics.enhancementInputChars) +
                                                           QStringLiteral(" → ") +
                                                           QString::number(*metrics.enhancementOutputChars)});
    addSeconds(rows, "LLM call", metrics.llmCallSeconds);
    addSeconds(rows, "Total", metrics.enhancementDurationSeconds);
    return rows;
}

QList<Row> HistoryRowModel::systemRows(const SessionMetrics& metrics) {
    QList<Row> rows;
    addText(rows, "OS", metrics.osVersion);
    addText(rows, "Device", metrics.deviceModel);
    addText(rows, "Thermal", metrics.thermalStateAtEnd);
    addText(rows, "Mic", metrics.audioRoute);
    return rows;
}

QList<HistoryRowModel::DiagnosticsGroup> HistoryRowModel::diagnosticsGroups(const SessionMetrics& metrics) {
    // This list fixes the order of the groups on display. All five are built first and the empty
    // ones dropped afterwards, so the rule for leaving a group out sits in one place and the row
    // functions need only return no rows.
    const QList<DiagnosticsGroup> all{{QStringLiteral("ASR"), asrRows(metrics)},
                                      {QStringLiteral("Diarization"), diarizationRows(metrics)},
                                      {QStringLiteral("Privacy"), privacyRows(metrics)},
                                      {QStringLiteral("Enhancement"), enhancementRows(metrics)},
                                      {QStringLiteral("System"), systemRows(metrics)}};
    QList<DiagnosticsGroup> present;
    for (const DiagnosticsGroup& group : all) {
        if (!group.rows.isEmpty())
            present.append(group);
    }
    return present;
}

} // namespace vantrel
