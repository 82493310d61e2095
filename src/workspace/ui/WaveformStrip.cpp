// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WaveformStrip.h"

#include "enhance/EnhancePhase.h"
#include "enhance/ui/EnhancePhaseIcon.h"
#include "platform/ui/ElidedLabel.h"
#include "workspace/ui/WaveformStripGeometry.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace vantrel {

namespace {

// Paints the level bars and lays a status row of icon and text over them, cross-fading between the
// two. The setters ignore equal values; a change of recording flag or status goes through
// updateContent(), which starts the fade, while new samples start the shorter bar animation. Both
// animations only ask for repaints: paintEvent() works out the bars from their current values. The
// status row's opacity drives both sides, the bars being drawn with what it leaves over.
const QColor stepColour = QColor::fromRgbF(0.23f, 0.39f, 0.35f);
constexpr double cornerRadius = 14;
constexpr int barAnimationMs = 80;
constexpr int contentAnimationMs = 150;

} // namespace

WaveformStrip::WaveformStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(WaveformStripGeometry::stripHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_barAnimation.setStartValue(0.0);
    m_barAnimation.setEndValue(1.0);
    m_barAnimation.setDuration(barAnimationMs);
    m_barAnimation.setEasingCurve(QEasingCurve::OutCubic);
    // The value is not used here: displayedSamples() reads it from the animation when painting.
    connect(&m_barAnimation, &QVariantAnimation::valueChanged, this, [this]() { update(); });

    m_statusRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_statusRow);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    m_phaseIcon = new EnhancePhaseIcon(EnhancePhase::processing, stepColour, m_statusRow);
    row->addWidget(m_phaseIcon);
    m_statusLabel = new ElidedLabel({}, m_statusRow);
    QFont font = m_statusLabel->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    m_statusLabel->setFont(font);
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, stepColour);
    m_statusLabel->setPalette(palette);
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long texts are elided, not widened
    row->addWidget(m_statusLabel, 1);

    m_statusOpacity = new QGraphicsOpacityEffect(m_statusRow);
    m_statusRow->setGraphicsEffect(m_statusOpacity);
    m_statusFade = new QPropertyAnimation(m_statusOpacity, "opacity", this);
    m_statusFade->setDuration(contentAnimationMs);
    m_statusFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_statusFade, &QPropertyAnimation::valueChanged, this, [this]() { update(); });
    // Emitted only when a fade runs to its end, not when updateContent() stops it, so an
    // interrupted fade does not hide the row. The content is asked for anew here, and the row
    // stays visible only if it is the one to show.
    connect(m_statusFade, &QPropertyAnimation::finished, this, [this]() {
        m_statusRow->setVisible(!showsBars());
        update();
    });
    m_statusRow->hide();
}

// The order matters: displayedSamples() must run while m_samples still holds the old levels. If
// the last easing is unfinished, the new one then starts from the heights on screen and the bars
// do not jump. start() does nothing on a running animation, so stop() comes first to rewind it.
void WaveformStrip::setSamples(const QList<double>& samples) {
    if (samples == m_samples)
        return;
    m_previousSamples = displayedSamples();
    m_samples = samples;
    m_barAnimation.stop();
    m_barAnimation.start();
}

void WaveformStrip::setRecording(bool isRecording) {
    if (isRecording == m_isRecording)
        return;
    m_isRecording = isRecording;
    updateContent();
}

void WaveformStrip::setPipelineStatus(const std::optional<QString>& status) {
    if (status == m_pipelineStatus)
        return;
    m_pipelineStatus = status;
    // Without a status, icon and text keep their last values, so the row fades out with its
    // content instead of going blank at once.
    if (status) {
        m_phaseIcon->setPhase(enhancePhaseFromStatusText(*status));
        m_statusLabel->setFullText(*status); // one line, elided within the label's own width, whole in its tooltip
    }
    updateContent();
}

bool WaveformStrip::showsBars() const { return WaveformStripGeometry::showsBars(m_isRecording, m_pipelineStatus); }

QString WaveformStrip::statusText() const { return m_statusLabel->text(); }

QSize WaveformStrip::sizeHint() const { return {304, int(WaveformStripGeometry::stripHeight)}; }

void WaveformStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutStatusRow();
}

// The row is in no layout of the strip, so its geometry is set by hand here.
void WaveformStrip::layoutStatusRow() { m_statusRow->setGeometry(rect()); }

void WaveformStrip::updateContent() {
    layoutStatusRow();
    const bool bars = showsBars();
    // The status row fades in over the bars and out again; the bars are drawn whenever the row is not opaque.
    m_statusFade->stop();
    m_statusRow->setVisible(true);
    m_statusRow->layout()->activate(); // the label elides its text at its width from the start
    // Starts from the present opacity, so a change in mid-fade turns round without a jump: at 0.6,
    // a return to the bars runs from 0.6 to 0.
    m_statusFade->setStartValue(m_statusOpacity->opacity());
    m_statusFade->setEndValue(bars ? 0.0 : 1.0);
    m_statusFade->start();
    update();
}

// The levels to draw right now. Halfway through, a bar going from 0.2 to 0.8 is drawn at 0.5. If
// there are more new levels than previous ones, the oldest have no partner and appear at their
// full value.
QList<double> WaveformStrip::displayedSamples() const {
    const double progress =
        m_barAnimation.state() == QAbstractAnimation::Running ? m_barAnimation.currentValue().toDouble() : 1.0;
    if (progress >= 1.0)
        return m_samples;
    // Bars ease from what they showed to the new levels, matched from the newest end.
    QList<double> shown = m_samples;
    for (qsizetype i = 1; i <= shown.size() && i <= m_previousSamples.size(); ++i) {
        double& value = shown[shown.size() - i];
        value = m_previousSamples[m_previousSamples.size() - i] +
                (value - m_previousSamples[m_previousSamples.size() - i]) * progress;
    }
    return shown;
}

void WaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor background(Qt::white);
    background.setAlphaF(0.92f);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);

    // The background above is painted at full strength; only the bars take the remainder. With the
    // row at 0.25 they are drawn at 0.75, and with an opaque row they are skipped.
    const double barOpacity = 1.0 - m_statusOpacity->opacity();
    if (barOpacity <= 0)
        return;
    QColor colour = m_isRecording ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
    // Multiplied, not set, so a placeholder colour that is already translucent stays so: 0.5
    // becomes 0.2.
    if (!m_isRecording)
        colour.setAlphaF(colour.alphaF() * 0.4f);
    painter.setOpacity(barOpacity);
    painter.setBrush(colour);
    for (const QRectF& bar : WaveformStripGeometry::barRects(displayedSamples(), width(), height()))
        painter.drawRoundedRect(bar, WaveformStripGeometry::barCornerRadius, WaveformStripGeometry::barCornerRadius);
}

} // namespace vantrel
