// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace vantrel {

class SealedDocument;

/**
 * The Workbench's banner while something kept in a sealed file does not reach the disk (the history, the
 * smart edits): saving paused because a file could not be opened or another window saves it, a keyring
 * still to hand over the key, or a save that failed. It names the worst cause and, but while the keyring is
 * waited for anyway, offers Retry: opening again, or saving again, for each file that needs it; and Set Aside while a
 * file that cannot be opened pauses saving. Hidden while all is well.
 */
class SavingPausedBanner : public QFrame {
    Q_OBJECT

public:
    /// One sealed file and how the banner speaks of it.
    struct Subject {
        SealedDocument* document = nullptr;
        QString saved;  ///< what the file holds: "your saved notes"
        QString kept;   ///< what stays in the window meanwhile: "Sessions"
        QString latest; ///< what a failed save did not write: "Your latest session"
    };

    /// Every document must outlive the banner.
    explicit SavingPausedBanner(QList<Subject> subjects, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* reason() const { return m_reason; }
    QPushButton* retryButton() const { return m_retry; }
    /// Shown while a file that cannot be opened pauses saving: sets it aside (SealedDocument::setAsideUnopenable).
    QPushButton* setAsideButton() const { return m_setAside; }

private:
    void refresh();
    void retry();
    QList<SealedDocument*> documents() const;

    QList<Subject> m_subjects;
    QLabel* m_title;
    QLabel* m_reason;
    QPushButton* m_retry;
    QPushButton* m_setAside;
    QString m_setAsideFailure; ///< why the last Set Aside failed, until the next
};

} // namespace vantrel
