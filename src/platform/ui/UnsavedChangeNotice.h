// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace vantrel {

class SettingsSaving;

/**
 * A line in a settings tab while the tab's latest change did not reach the disk: why, that the change is
 * kept, and Try Again. Hidden while all is well. `saving` must outlive the notice.
 */
class UnsavedChangeNotice : public QFrame {
    Q_OBJECT

public:
    explicit UnsavedChangeNotice(SettingsSaving& saving, QWidget* parent = nullptr);

    QLabel* text() const { return m_text; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();

    SettingsSaving& m_saving;
    QLabel* m_text;
    QPushButton* m_retry;
};

} // namespace vantrel
