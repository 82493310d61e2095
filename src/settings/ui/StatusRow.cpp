// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/StatusRow.h"

#include "platform/ui/Caption.h"
#include "platform/ui/SymbolIcon.h"
#include "settings/ui/SettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

// Lays out a symbol beside a text and stays hidden until setLine gets a line. setLine keeps the
// line in m_line and draws both labels from it in one tone.
StatusRow::StatusRow(QWidget* parent, Text text)
    : QWidget(parent), m_symbol(new QLabel(this)), m_text(captionLabel({}, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_symbol->setFixedSize(16, 16);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    // QLabel would otherwise guess the format and could render a message containing tags as rich
    // text.
    m_text->setTextFormat(Qt::PlainText);
    if (text == Text::selectable)
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 1);
    setVisible(false);
}

void StatusRow::setLine(const std::optional<StatusLine>& line) {
    m_line = line;
    setVisible(line.has_value());
    // The labels keep their old content while the row is hidden.
    if (!line)
        return;
    m_symbol->setPixmap(symbolIcon(line->symbol, SettingsPage::toneColor(line->tone)).pixmap(16, 16));
    m_text->setText(line->text);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, SettingsPage::toneColor(line->tone));
    m_text->setPalette(palette);
    m_text->setForegroundRole(QPalette::WindowText);
}

// Read from m_line, not from the label, so a cleared row gives an empty string instead of its last
// message.
QString StatusRow::text() const { return m_line ? m_line->text : QString(); }

} // namespace vantrel
