// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/SmartEditSaveSheetPresenter.h"

#include "platform/ui/FocusReturn.h"
#include "smartedits/ui/SmartEditSaveSheet.h"
#include "workspace/SmartEditCapture.h"

namespace vantrel {

// Keeps the save sheet in step with the capture's pending draft. pendingChanged() opens a sheet
// for a draft and closes the one whose draft has ended or changed; the sheet's requests go back to
// the capture. A successful save needs no handling here, since the sheet closes when the capture
// stops being pending.
SmartEditSaveSheetPresenter::SmartEditSaveSheetPresenter(SmartEditCapture& capture, QWidget* window)
    : QObject(window), m_capture(capture), m_window(window) {
    connect(&m_capture, &SmartEditCapture::pendingChanged, this, &SmartEditSaveSheetPresenter::pendingChanged);
    connect(&m_capture, &SmartEditCapture::saveFailed, this, [this](const QString& reason) {
        if (!m_sheet)
            return;
        // The sheet stays open with its entries, so the clinician can try again or cancel.
        m_sheet->setSaving(false);
        m_sheet->showSaveFailure(QStringLiteral("This SmartEdit was not saved: %1").arg(reason));
    });
}

void SmartEditSaveSheetPresenter::pendingChanged() {
    const std::optional<SmartEditCaptureDraft>& pending = m_capture.pending();
    if (m_sheet && (!pending || pending->id != m_sheetCapture))
        m_sheet->done(QDialog::Rejected); // deletes it
    if (!pending || m_sheet)
        return;
    // Remembered so that a further signal for the same draft leaves its open sheet, and what was
    // typed there, alone.
    m_sheetCapture = pending->id;
    m_sheet = new SmartEditSaveSheet(pending->suggestion, m_window);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    // A replaced sheet may still speak while it closes: only the sheet of the pending capture is heard.
    const auto isCurrent = [this, capture = pending->id] {
        return m_capture.pending() && m_capture.pending()->id == capture;
    };
    connect(m_sheet, &SmartEditSaveSheet::saveRequested, this, [this, isCurrent](const SmartEdit& edit, bool applyNow) {
        if (!isCurrent())
            return;
        // Set before the save starts: a failure reported from inside save() would otherwise be
        // overwritten, and the sheet left looking busy.
        m_sheet->setSaving(true);
        m_capture.save(edit, applyNow);
    });
    connect(m_sheet, &SmartEditSaveSheet::cancelRequested, this, [this, isCurrent] {
        if (isCurrent())
            m_capture.cancel();
    });
    returnFocusWhenClosed(m_sheet);
    m_sheet->open();
}

} // namespace vantrel
