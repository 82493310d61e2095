// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEditReceipt.h"

#include <QPointer>
#include <QPushButton>
#include <QUuid>

#include <optional>

namespace vantrel {

class Popover;

/**
 * The capsule above a note that sums up what the saved smart edits did to the version on screen; pressing
 * it opens a popover with each edit's changes and its "Undo" and "Turn off". It owns no data: it shows the
 * receipt it is given and reports the clinician's choices; the workspace carries them out.
 *
 * A chip newly shown for a version starts closed and opens by itself when its receipt asks to; shown again
 * for the same version (after any change of the session), it keeps its popover open or closed.
 */
class SmartEditReceiptChip : public QPushButton {
    Q_OBJECT

public:
    explicit SmartEditReceiptChip(QWidget* parent = nullptr);

    /// Shows `receipt` as the receipt of `versionId`; `canUndo` enables the "Undo" buttons.
    void present(const QUuid& versionId, const SmartEditReceipt& receipt, bool canUndo);
    /// Takes the chip off screen; the next present() shows it anew.
    void dismiss();

    bool isExpanded() const;
    Popover* popover() const { return m_popover; }
    /// What the popover shows now: the title, the entries and the notes.
    QWidget* popoverContent() const { return m_content; }

Q_SIGNALS:
    void undoRequested(const QUuid& versionId, const SmartEditReceiptEntry& entry);
    void disableRequested(const SmartEditReceiptEntry& entry);
    /// The chip came on screen for this version (after the event that showed it).
    void appeared(const QUuid& versionId);

private:
    void toggle();
    void fillPopover();
    QWidget* entryBlock(const SmartEditReceiptEntry& entry);

    Popover* m_popover;
    QPointer<QWidget> m_content;
    std::optional<QUuid> m_versionId; ///< the version on screen; none while dismissed
    SmartEditReceipt m_receipt;
    bool m_canUndo = false;
};

} // namespace vantrel
