// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/Snippet.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace vantrel {

class ClampedLabel;

/**
 * One snippet of the context cart: where it came from, the start of its body, its length (and whether it was
 * cut to fit), and for a cleaned snippet the lengths before and after clean-up with the button that switches
 * between the two texts. The row only asks: the panel performs the switch and the removal.
 */
class SnippetRow : public QFrame {
    Q_OBJECT

public:
    explicit SnippetRow(const Snippet& snippet, QWidget* parent = nullptr);

    const QUuid& snippetId() const { return m_id; }
    /// The body as the snippet holds it now equals its original text.
    bool showsOriginal() const { return m_showsOriginal; }

    QLabel* sourceLine() const { return m_source; }
    ClampedLabel* body() const { return m_body; }
    QLabel* characters() const { return m_characters; }
    QLabel* truncatedTag() const { return m_truncated; }
    QLabel* cleanupCaption() const { return m_cleanupCaption; }
    QPushButton* switchButton() const { return m_switch; }
    QToolButton* removeButton() const { return m_remove; }

Q_SIGNALS:
    void switchRequested();
    void removeRequested();

private:
    QUuid m_id;
    bool m_showsOriginal = false;
    QLabel* m_source = nullptr;
    ClampedLabel* m_body;
    QLabel* m_characters;
    QLabel* m_truncated;
    QLabel* m_cleanupCaption = nullptr;
    QPushButton* m_switch = nullptr;
    QToolButton* m_remove;
};

} // namespace vantrel
