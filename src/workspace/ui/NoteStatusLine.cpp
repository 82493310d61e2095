// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/UndoStatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace vantrel {

UndoStatusLine::UndoStatusLine(QWidget* parent, int shownMs)
    : QFrame(parent), m_text(new QLabel(this)), m_undo(new QPushButton(QStringLiteral("Undo"), this)) {
    setObjectName(QStringLiteral("undoStatusLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    m_text->setObjectName(QStringLiteral("secondaryText"));
    row->addWidget(m_text, 1);
    m_undo->setFlat(true);
    row->addWidget(m_undo);
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(shownMs);
    connect(&m_expiry, &QTimer::timeout, this, &UndoStatusLine::dismiss);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        std::function<void()> undo = std::exchange(m_undoAction, nullptr);
        dismiss();
        if (undo)
            undo();
    });
    hide();
}

void UndoStatusLine::offer(const QString& text, std::function<void()> undo) {
    m_text->setText(text);
    m_undoAction = std::move(undo);
    m_expiry.start();
    show();
}

void UndoStatusLine::dismiss() {
    m_expiry.stop();
    m_undoAction = nullptr;
    hide();
}

} // namespace vantrel
