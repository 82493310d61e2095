// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace vantrel {

class ElidedLabel;
class EnhancePhaseIcon;

/**
 * The level strip of the status bar: a row of bars for the newest microphone levels while recording (and at rest),
 * or, while a language-model workflow runs and nothing records, that workflow's current step: the animated symbol of
 * its phase and its text.
 *
 * Holds no state of its own beyond what it was last given; the owner sets the session's waveform samples,
 * recording flag and pipeline status whenever they change.
 */
class WaveformStrip : public QWidget {
    Q_OBJECT

public:
    explicit WaveformStrip(QWidget* parent = nullptr);

    /// Levels in [0, 1], oldest first.
    void setSamples(const QList<double>& samples);
    void setRecording(bool isRecording);
    /// The running workflow's step text; none when no workflow runs.
    void setPipelineStatus(const std::optional<QString>& status);

    bool showsBars() const;
    /// The step text as shown in the status row.
    QString statusText() const;
    /// The symbol of the step's phase, in front of the text.
    EnhancePhaseIcon* phaseIcon() const { return m_phaseIcon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateContent();
    void layoutStatusRow();
    QList<double> displayedSamples() const;

    QList<double> m_samples;
    QList<double> m_previousSamples; // what the bars showed when m_samples arrived
    bool m_isRecording = false;
    std::optional<QString> m_pipelineStatus;

    QVariantAnimation m_barAnimation;
    QWidget* m_statusRow = nullptr;
    EnhancePhaseIcon* m_phaseIcon = nullptr;
    ElidedLabel* m_statusLabel = nullptr;
    QGraphicsOpacityEffect* m_statusOpacity = nullptr;
    QPropertyAnimation* m_statusFade = nullptr;
};

} // namespace vantrel
