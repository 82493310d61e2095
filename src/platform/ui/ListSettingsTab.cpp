// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ListSettingsTab.h"

#include "platform/ui/FlowLayout.h"
#include "platform/ui/UnsavedChangeNotice.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

// Stacks a header with the count and buttons, a divider, a column of notices and a stack of two
// pages that takes the remaining height. The owner calls setContent() once, before showCount(),
// which picks the page by its position in that stack. Buttons and notices can be added at any time
// after construction.
ListSettingsTab::ListSettingsTab(SettingsSaving& saving, QWidget* parent)
    : QWidget(parent), m_count(new QLabel(this)), m_header(new FlowLayout), m_notices(new QVBoxLayout),
      m_content(new QStackedWidget(this)) {
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_header->setContentsMargins(12, 8, 12, 8);
    m_header->addWidget(m_count);
    m_header->setSpacing(6);      // its own: the column around it sets none
    m_header->setTrailingFrom(1); // the buttons: at the right, or on a line below when the count leaves no room
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(0);
    m_notices->addWidget(new UnsavedChangeNotice(saving, this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_header);
    layout->addWidget(divider);
    layout->addLayout(m_notices);
    layout->addWidget(m_content, 1);
}

void ListSettingsTab::setContent(QWidget* placeholder, QWidget* list) {
    // The order matters: showCount() takes page 0 for the placeholder and page 1 for the list.
    m_content->addWidget(placeholder);
    m_content->addWidget(list);
}

void ListSettingsTab::addHeaderButton(QWidget* button) { m_header->addWidget(button); }

// Inserted before the last entry, so the unsaved-change notice stays at the bottom and the others
// keep the order they were added in.
void ListSettingsTab::addNotice(QWidget* notice) { m_notices->insertWidget(m_notices->count() - 1, notice); }

void ListSettingsTab::showCount(const QString& countText, bool empty) {
    m_count->setText(countText);
    m_content->setCurrentIndex(empty ? 0 : 1);
}

void ListSettingsTab::openModal(QDialog* sheet) {
    // The sheet deletes itself on closing, so it must be created with new and not be used
    // afterwards.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Returns at once; the outcome comes through the dialog's signals.
    sheet->open();
}

} // namespace vantrel
