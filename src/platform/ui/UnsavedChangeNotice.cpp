// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/UnsavedChangeNotice.h"

#include "core/SettingsSaving.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

UnsavedChangeNotice::UnsavedChangeNotice(SettingsSaving& saving, QWidget* parent)
    : QFrame(parent), m_saving(saving), m_text(new QLabel(this)),
      m_retry(new QPushButton(QStringLiteral("Try Again"), this)) {
    setObjectName(QStringLiteral("unsavedChangeNotice"));
    setStyleSheet(QStringLiteral("#unsavedChangeNotice { background: rgba(255, 214, 102, 60); border-radius: 8px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_retry->setObjectName(QStringLiteral("retrySaving"));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QPushButton::clicked, &m_saving, &SettingsSaving::retry);
    connect(&m_saving, &SettingsSaving::failureChanged, this, &UnsavedChangeNotice::refresh);
    refresh();
}

void UnsavedChangeNotice::refresh() {
    const std::optional<QString>& failure = m_saving.failure();
    m_text->setText(failure ? *failure + QStringLiteral(" Your change is kept here and saved with your next one, or "
                                                        "now with Try Again.")
                            : QString());
    setVisible(failure.has_value());
}

} // namespace vantrel
