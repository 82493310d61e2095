// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "platform/ui/ElidedButton.h"
#include "records/DetectedIntent.h"
#include "workspace/SuggestionChips.h"

#include <QWidget>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vantrel {

class ActionStore;
class SessionStore;

/**
 * Under the workbench, what intent detection found: while it runs, "Looking for referrals and follow-ups…"
 * with a Stop button; afterwards a row of chips, one per letter, one per checklist and one per literature
 * search, each of which writes its document (a letter's chip stops its own generation while it runs) or is
 * dismissed. With neither, once there is a note and detection waits for the on-device model, the offer to
 * download it; else nothing.
 *
 * Re-renders when the library or one of the session's fields it shows changes. GUI thread.
 */
class SuggestedDocumentsStrip : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        /// The document workflow for one intent; returns its task (empty when nothing runs).
        std::function<Task(const DetectedIntent& intent)> generateDocument;
        /// The evidence search's chip for one intent of a search action; without it such intents show no chip.
        std::function<QWidget*(const DetectedIntent& intent, QWidget* parent)> evidenceChip;
        /// Fetches the on-device model and detects intents with it; returns its task. No offer without it.
        std::function<Task()> downloadIntentModel;
        QString modelDownloadSize; ///< as the offer states it, e.g. "~2.5 GB"
    };

    /// `session` and `library` must outlive the strip.
    SuggestedDocumentsStrip(SessionStore& session, const ActionStore& library, Actions actions,
                            QWidget* parent = nullptr);

    QWidget* progressRow() const { return m_progress; }
    QPushButton* stopButton() const { return m_stop; }
    QWidget* chipRow() const { return m_strip; }
    QPushButton* downloadOffer() const { return m_offer; }
    /// Says why the last detection looked for nothing.
    QLabel* skippedLine() const { return m_skipped; }
    /// The chip widgets, in row order.
    QList<QWidget*> chips() const { return m_chipWidgets; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QWidget* makeChip(const SuggestionChip& chip, bool generating);
    void generate(const SuggestionChip& chip);
    void dismiss(const SuggestionChip& chip);

    SessionStore& m_session;
    const ActionStore& m_library;
    Actions m_actions;
    QWidget* m_progress;
    QPushButton* m_stop;
    QWidget* m_strip;
    ElidedButton* m_offer;
    QLabel* m_skipped;
    QHBoxLayout* m_chipLayout;
    QScrollArea* m_chipScroller; ///< the row of chips, scrolled sideways
    QList<QWidget*> m_chipWidgets;
    QString m_shown; ///< what the chips were built from, so unrelated session changes rebuild nothing
};

} // namespace vantrel
