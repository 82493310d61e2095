// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QButtonGroup;

namespace vantrel {

class FlowLayout;

/**
 * A row of joined segments of which exactly one is chosen (or none, before the first choice); where the row
 * does not fit its width, the segments go on to a further line. Its label is not shown: it names the control for
 * assistive technology only. GUI thread only.
 */
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QString& hiddenLabel, QWidget* parent = nullptr);

    /// Replaces the segments; none is chosen afterwards.
    void setSegments(const QStringList& titles);
    int count() const;
    /// -1 when none is chosen.
    int currentIndex() const;
    /// Chooses segment `index` (-1: none) without emitting `chosen`.
    void setCurrentIndex(int index);
    QString segmentText(int index) const;

Q_SIGNALS:
    /// The user chose segment `index`.
    void chosen(int index);

private:
    QButtonGroup* m_group;
    FlowLayout* m_layout;
};

} // namespace vantrel
