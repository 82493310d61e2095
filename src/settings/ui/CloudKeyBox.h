// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vantrel {

class CloudKeySection;
class StatusRow;

/**
 * The LLM tab's section of one cloud key: a hidden-text field that only collects a new key (a saved key is
 * never shown), "Save to keyring", "Delete" and "Test key", the last test's status row and the line of a
 * refused or failed save or delete. The section's work is done by `section`, which must outlive the box.
 */
class CloudKeyBox : public QGroupBox {
    Q_OBJECT

public:
    CloudKeyBox(const QString& title, const QString& placeholder, CloudKeySection& section, QWidget* parent = nullptr);

    /// Puts an explanatory caption under the section.
    void addCaption(const QString& text);

private:
    void refresh();

    CloudKeySection& m_section;
    QLineEdit* m_input;
    QPushButton* m_save;
    QPushButton* m_delete;
    QPushButton* m_test;
    QProgressBar* m_testing;
    StatusRow* m_status;
    QLabel* m_feedback;
    QLabel* m_confirmation;
    QLabel* m_stored;
};

} // namespace vantrel
