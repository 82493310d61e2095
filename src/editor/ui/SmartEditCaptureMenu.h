// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QMenu;
class QTextCursor;

namespace vantrel {

/**
 * Adds "Save as SmartEdit…" to an editor's context menu. One per text view; the view hands it the
 * host's capture handler. Without a handler it adds nothing.
 */
class SmartEditCaptureMenu {
public:
    using Handler = std::function<void(const QString& selection)>;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    /**
     * Puts the capture item and a separator at the top of `menu`: an item that hands the selected text to
     * the handler when `selection` selects something, else a disabled "… (select some text first)".
     */
    void insertItems(QMenu* menu, const QTextCursor& selection) const;

private:
    Handler m_handler;
};

} // namespace vantrel
