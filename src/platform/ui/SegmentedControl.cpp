// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/ChoiceButton.h"
#include "platform/ui/FlowLayout.h"

#include <QButtonGroup>

namespace vantrel {

namespace {

// Joined segments: rounded ends on the first and last, the chosen one in the accent colour.
const char* const segmentStyle =
    "QPushButton { border: 1px solid rgba(51,87,79,90); border-left-width: 0; padding: 3px 10px; "
    "background: rgba(51,87,79,12); border-radius: 0; }"
    "QPushButton:checked { background: rgb(51,87,79); color: white; }"
    "QPushButton[first=\"true\"] { border-left-width: 1px; border-top-left-radius: 6px; "
    "border-bottom-left-radius: 6px; }"
    "QPushButton[last=\"true\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }";

} // namespace

// Each segment is a button whose id in the group is its index, so the group alone holds the choice
// and the index methods only ask it.
SegmentedControl::SegmentedControl(const QString& hiddenLabel, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new FlowLayout(this)) {
    setAccessibleName(hiddenLabel);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setStyleSheet(QString::fromLatin1(segmentStyle));
    // The group emits idClicked for clicks but not for setChecked(), which is why
    // setCurrentIndex() changes the choice without emitting chosen().
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

void SegmentedControl::setSegments(const QStringList& titles) {
    // buttons() returns a list of its own, so removing buttons from the group does not disturb the
    // loop.
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new ChoiceButton(titles.at(i), ChoiceButton::Reads::radioButton, this);
        // The style sheet selects on these two properties to round the ends: of three titles,
        // index 0 is first and index 2 last, while a single title is both and is rounded on either
        // side.
        button->setProperty("first", i == 0);
        button->setProperty("last", i == titles.size() - 1);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    setCurrentIndex(-1);
}

int SegmentedControl::count() const { return int(m_group->buttons().size()); }

int SegmentedControl::currentIndex() const { return m_group->checkedId(); }

// An index without a button clears the choice just as -1 does, for example 3 in a control of three
// segments.
void SegmentedControl::setCurrentIndex(int index) {
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: lift the exclusivity to clear it.
    m_group->setExclusive(false);
    if (QAbstractButton* checked = m_group->checkedButton())
        checked->setChecked(false);
    m_group->setExclusive(true);
}

// An index without a segment gives an empty string.
QString SegmentedControl::segmentText(int index) const {
    const QAbstractButton* button = m_group->button(index);
    return button ? button->text() : QString();
}

} // namespace vantrel
