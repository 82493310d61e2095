// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smartedits/ui/SmartEditSaveSheet.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace vantrel {

class SmartEditCapture;

/**
 * Shows the save sheet while a capture is pending: a fresh sheet for every capture, window-modal over
 * `window` and opened without an event loop of its own. The sheet's buttons go to the capture, which closes
 * the sheet by ending the capture; a failed save is shown in the sheet.
 */
class SmartEditSaveSheetPresenter : public QObject {
    Q_OBJECT

public:
    SmartEditSaveSheetPresenter(SmartEditCapture& capture, QWidget* window);

    /// The open sheet; null while no capture is pending.
    SmartEditSaveSheet* sheet() const { return m_sheet; }

private:
    void pendingChanged();

    SmartEditCapture& m_capture;
    QWidget* m_window;
    QPointer<SmartEditSaveSheet> m_sheet;
    QUuid m_sheetCapture;
};

} // namespace vantrel
