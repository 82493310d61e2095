// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace vantrel {

class SettingsSaving;

/**
 * A line in a settings tab while the tab's latest change did not reach the disk: why, that the change is
 * kept, and Try Again; while saving is paused over an unreadable settings file, what the clinician may do
 * instead, and the button that replaces the file; while another window writes the lists, only why (a retry
 * cannot save it). Hidden while all is well. `saving` must outlive the notice.
 */
class UnsavedChangeNotice : public QFrame {
    Q_OBJECT

public:
    explicit UnsavedChangeNotice(SettingsSaving& saving, QWidget* parent = nullptr);

    /// The button that ends a pause over an unreadable settings file, here and in the main window's notice.
    static QString replaceButtonText();

    QLabel* text() const { return m_text; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();

    SettingsSaving& m_saving;
    QLabel* m_text;
    QPushButton* m_retry;
};

} // namespace vantrel
