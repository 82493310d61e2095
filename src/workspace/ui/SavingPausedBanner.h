// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace vantrel {

class DictationHistoryStore;

/**
 * The Workbench's banner while the history does not reach the disk: saving paused because the file could
 * not be opened, a keyring still to hand over the key, or a save that failed. It names the cause and, but
 * while the keyring is waited for anyway, offers Retry: opening again, or saving again. Hidden while all is
 * well.
 */
class SavingPausedBanner : public QFrame {
    Q_OBJECT

public:
    explicit SavingPausedBanner(DictationHistoryStore& history, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* reason() const { return m_reason; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();
    void retry();

    DictationHistoryStore& m_history;
    QLabel* m_title;
    QLabel* m_reason;
    QPushButton* m_retry;
};

} // namespace vantrel
