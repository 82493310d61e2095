// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/UnsavedChangeNotice.h"

#include "core/SettingsSaving.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

// Shows one notice row for the state of the SettingsSaving it is given and hands the button's
// click back to it. The constructor builds the row, ties failureChanged to refresh() and runs
// refresh() once; from then on refresh() alone sets the words and what is visible. The click
// handler and refresh() both branch on isPaused(), so the button's label and its action are chosen
// by the same test.
QString UnsavedChangeNotice::replaceButtonText() { return QStringLiteral("Use Defaults and Replace It"); }

UnsavedChangeNotice::UnsavedChangeNotice(SettingsSaving& saving, QWidget* parent)
    : QFrame(parent), m_saving(saving), m_text(new QLabel(this)), m_retry(new QPushButton(this)) {
    setObjectName(QStringLiteral("unsavedChangeNotice"));
    setStyleSheet(QStringLiteral("#unsavedChangeNotice { background: rgba(255, 214, 102, 60); border-radius: 8px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    // Plain text, as QLabel would otherwise guess the format and could read a message holding "<"
    // as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_retry->setObjectName(QStringLiteral("retrySaving"));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    // The state is asked at the click, not captured here, because one button serves both actions.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_saving.isPaused())
            m_saving.replaceUnreadableFile();
        else
            m_saving.retry();
    });
    connect(&m_saving, &SettingsSaving::failureChanged, this, &UnsavedChangeNotice::refresh);
    // A failure that already stands sends no new signal, so the first state is read here.
    refresh();
}

void UnsavedChangeNotice::refresh() {
    const std::optional<QString>& failure = m_saving.failure();
    const bool paused = m_saving.isPaused();
    const bool readOnly = m_saving.isReadOnly();
    // The pause is tested first: a window both paused and read-only gets the pause text, and its
    // button stays visible.
    const QString kept =
        paused ? QStringLiteral(" Your change applies until you quit. Fix or remove that file and restart "
                                "Vantrel, or choose %1: the file is kept aside, unchanged, and your settings are "
                                "saved from now on.")
                     .arg(replaceButtonText())
        : readOnly ? QString()
                   : QStringLiteral(" Your change is kept here and saved with your next one, or now with Try Again.");
    m_text->setText(failure ? *failure + kept : QString());
    m_retry->setText(paused ? replaceButtonText() : QStringLiteral("Try Again"));
    // A retry cannot bring a read-only window's change to disk.
    m_retry->setVisible(!readOnly || paused);
    setVisible(failure.has_value());
}

} // namespace vantrel
