// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/ui/SmartEditCaptureMenu.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QTextEdit>

namespace vantrel {

class Settings;

/**
 * A note shown as rendered markdown (renderMarkdown): read-only and selectable, by mouse and keyboard, with
 * no caret, since nothing can be typed there. A key that would type asks the host, once each time the view is
 * shown, to say how to edit (typingRefused). A double click asks the host to switch to the raw editor
 * (editRequested) and selects nothing; a triple click still selects the paragraph. Links keep their target but are
 * never opened. The context menu offers "Save as SmartEdit…" for a selection when the host gives a handler.
 *
 * Each setter renders the note afresh when its value differs, so the reader keeps selection and scroll
 * position otherwise. GUI thread only.
 */
class MarkdownRenderedView : public QTextEdit {
    Q_OBJECT

public:
    explicit MarkdownRenderedView(QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    QString markdown() const { return m_markdown; }
    void setNoteFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setInsets(const QSize& insets);

    /// Follows the note font keys of `settings` from now on.
    void followSettings(Settings& settings);

    void setSmartEditCaptureHandler(SmartEditCaptureMenu::Handler handler);

Q_SIGNALS:
    /// The user double-clicked the note to edit its raw text.
    void editRequested();
    /// The user pressed a key that would type into the note; the view drops it.
    void typingRefused();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    bool surelyOverflows(const QTextDocument& rendered) const;

    QString m_markdown;
    QFont m_font;
    QColor m_textColor;
    QSize m_insets{4, 8};
    SmartEditCaptureMenu m_captureMenu;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPosition;
    bool m_typingRefusedSaid = false; ///< since the view was last shown
};

} // namespace vantrel
