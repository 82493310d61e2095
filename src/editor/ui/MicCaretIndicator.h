// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace vantrel {

/**
 * The pulsing red microphone that stands at the insertion point while a recording runs (20 × 22 px): a
 * halo that swells and fades behind a small microphone, 0.55 s each way, for as long as it is shown.
 * Mouse events pass through it to the text beneath.
 */
class MicCaretIndicator : public QWidget {
    Q_OBJECT

public:
    explicit MicCaretIndicator(QWidget* parent);

    /// The pulse phase, 0 (halo hidden) to 1 (halo full).
    qreal pulse() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_animation;
    qreal m_pulse = 0;
};

} // namespace vantrel
