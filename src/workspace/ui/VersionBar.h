// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TranscriptVersion.h"
#include "session/SessionStore.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vantrel {

/**
 * The chips above the note: "Original" (the live transcript), one per version with a remove button, then
 * the enhance progress place and "Transcribing file…" while an import runs, with a bar and the time left once
 * the file's length is known. Exactly one chip is selected,
 * or none when the selected id names no version. The remove buttons take no keyboard focus: Delete on a
 * version's chip removes it.
 */
class VersionBar : public QWidget {
    Q_OBJECT

public:
    explicit VersionBar(QWidget* parent = nullptr);

    void setVersions(const QList<TranscriptVersion>& versions, const std::optional<QUuid>& selectedId);
    void setTranscribingFile(bool transcribing);
    /// None: the file's length is not known (yet), and a spinner turns instead of the bar.
    void setFileImportProgress(const std::optional<SessionStore::FileImportProgress>& progress);
    /// Puts the enhance progress chip (a child of the bar) after the version chips; the chip shows itself while
    /// an enhance runs.
    void placeEnhanceProgress(QWidget* chip);

    /// Chip titles in order, the selected one marked with a leading "*".
    QStringList chipTitles() const;
    QPushButton* chip(const std::optional<QUuid>& versionId) const;
    QPushButton* removeButton(const QUuid& versionId) const;

Q_SIGNALS:
    void originalSelected();
    void versionSelected(const QUuid& id);
    void versionRemoved(const QUuid& id);

private:
    QHBoxLayout* m_chips;
    QPushButton* m_original;
    QWidget* m_enhancePlace; ///< the enhance progress chip once placed; a hidden stand-in before
    QWidget* m_transcribing;
    QWidget* m_transcribingSpinner;
    QProgressBar* m_transcribingBar;
    QLabel* m_transcribingText;
    QList<QWidget*> m_versionChips;
    QList<TranscriptVersion> m_versions;
    std::optional<QUuid> m_selected;
    bool m_built = false;
};

} // namespace vantrel
