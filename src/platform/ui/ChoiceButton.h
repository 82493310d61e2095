// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace vantrel {

/**
 * A checkable button that is one choice of several (a segment, a page switch), read by assistive technology in
 * the role it has on screen rather than as a check box. Its exclusive group is the owner's. GUI thread only.
 */
class ChoiceButton : public QPushButton {
    Q_OBJECT

public:
    enum class Reads { radioButton, pageTab };

    ChoiceButton(const QString& text, Reads reads, QWidget* parent = nullptr);

    Reads reads() const { return m_reads; }

private:
    Reads m_reads;
};

} // namespace vantrel
