// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EvidencePaper.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vantrel {

/**
 * One paper of the evidence panel: a tick box, the title, the meta line, the abstract behind a toggle and a
 * link to the paper's page. Every text from the service is shown as plain text.
 */
class PaperRow : public QWidget {
    Q_OBJECT

public:
    PaperRow(const EvidencePaper& paper, bool selected, bool abstractOpen, QWidget* parent = nullptr);

    /// Authors, journal, year and "<n> citations", the present ones joined by " · ".
    static QString metaLine(const EvidencePaper& paper);

    QCheckBox* tickBox() const { return m_tick; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* metaLabel() const { return m_meta; }
    QLabel* abstractLabel() const { return m_abstract; }
    /// None when the abstract is empty.
    QPushButton* abstractToggle() const { return m_abstractToggle; }
    /// None unless the paper's address is an http(s) page.
    QPushButton* openButton() const { return m_open; }

Q_SIGNALS:
    void selectionToggled(bool selected);
    void abstractToggled(bool open);

private:
    void toggleAbstract();

    QCheckBox* m_tick;
    QLabel* m_title;
    QLabel* m_meta;
    QLabel* m_abstract;
    QPushButton* m_abstractToggle = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace vantrel
