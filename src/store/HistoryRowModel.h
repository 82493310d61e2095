// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"
#include "records/SessionMetrics.h"
#include "store/StoredSession.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * The texts of one history row, computed from the saved item alone, so the widget only lays them out.
 * Numbers are formatted without localisation (a full stop as decimal separator); the date follows the
 * user's locale. GUI thread only (the date format is made once and shared).
 */
class HistoryRowModel {
public:
    struct DiagnosticsRow {
        QString label;
        QString value;
        bool operator==(const DiagnosticsRow&) const = default;
    };
    struct DiagnosticsGroup {
        QString title;
        QList<DiagnosticsRow> rows;
        bool operator==(const DiagnosticsGroup&) const = default;
    };

    /// "1 version" or "<n + 1> versions", " · ", then the last-saved date and time.
    static QString subtitleText(const StoredSession& session);
    /// The patient's display line without "RE: "; nothing when there is no patient or the name is blank.
    static std::optional<QString> patientChipText(const DictationHistoryItem& item);
    /// "<n> visits" when the item's patient appears in 2 or more items; nothing otherwise.
    static std::optional<QString> visitsBadgeText(const DictationHistoryItem& item, int patientCount);
    static QString visitsBadgeToolTip(int patientCount);

    /// The date and time as rows show them: a medium date and a short time in the user's locale.
    static QString formatDate(const QDateTime& date);

    static QList<DiagnosticsRow> asrRows(const SessionMetrics& metrics);
    static QList<DiagnosticsRow> diarizationRows(const SessionMetrics& metrics);
    static QList<DiagnosticsRow> privacyRows(const SessionMetrics& metrics);
    static QList<DiagnosticsRow> enhancementRows(const SessionMetrics& metrics);
    static QList<DiagnosticsRow> systemRows(const SessionMetrics& metrics);
    /// The groups "ASR", "Diarization", "Privacy", "Enhancement", "System" that have rows, in that order.
    static QList<DiagnosticsGroup> diagnosticsGroups(const SessionMetrics& metrics);
};

} // namespace vantrel
