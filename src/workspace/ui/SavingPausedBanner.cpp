// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/SavingPausedBanner.h"

#include "store/DictationHistoryStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

SavingPausedBanner::SavingPausedBanner(DictationHistoryStore& history, QWidget* parent)
    : QFrame(parent), m_history(history), m_title(new QLabel(this)), m_reason(new QLabel(this)),
      m_retry(new QPushButton(QStringLiteral("Retry"), this)) {
    setObjectName(QStringLiteral("savingPausedBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* warning = new QLabel(QStringLiteral("\u26a0"), this);
    warning->setObjectName(QStringLiteral("warningGlyph"));
    row->addWidget(warning, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setObjectName(QStringLiteral("bannerTitle"));
    m_reason->setObjectName(QStringLiteral("secondaryText"));
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_title);
    texts->addWidget(m_reason);
    row->addLayout(texts, 1);
    m_retry->setObjectName(QStringLiteral("retrySaving"));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);

    connect(m_retry, &QPushButton::clicked, this, &SavingPausedBanner::retry);
    for (void (DictationHistoryStore::*signal)() :
         {&DictationHistoryStore::loadFailureChanged, &DictationHistoryStore::saveFailureChanged,
          &DictationHistoryStore::waitingForKeyChanged, &DictationHistoryStore::loadingChanged})
        connect(&m_history, signal, this, &SavingPausedBanner::refresh);
    refresh();
}

void SavingPausedBanner::refresh() {
    // Worst first: nothing saved at all, then nothing saved yet, then the last change not saved.
    if (const std::optional<QString>& failure = m_history.loadFailure()) {
        m_title->setText(QStringLiteral("Saving is paused: your saved notes could not be opened"));
        m_reason->setText(*failure + QStringLiteral(" Sessions stay in this window until saving works again; nothing "
                                                    "is written over the saved notes meanwhile."));
    } else if (m_history.isWaitingForKey()) {
        m_title->setText(QStringLiteral("Waiting for your keyring"));
        m_reason->setText(QStringLiteral("Your saved notes open, and saving starts, once the keyring hands over their "
                                         "encryption key. Unlock it if your desktop asks for its password."));
    } else if (const std::optional<QString>& failure = m_history.saveFailure()) {
        m_title->setText(QStringLiteral("Your latest session could not be saved"));
        m_reason->setText(*failure + QStringLiteral(" It stays in this window and is saved again with your next "
                                                    "change, or now with Retry."));
    }
    m_retry->setVisible(!m_history.isWaitingForKey());
    m_retry->setEnabled(!m_history.isLoading());
    setVisible(m_history.loadFailure() || m_history.isWaitingForKey() || m_history.saveFailure());
}

void SavingPausedBanner::retry() {
    if (m_history.loadFailure())
        m_history.retryOpening();
    else
        m_history.save();
}

} // namespace vantrel
