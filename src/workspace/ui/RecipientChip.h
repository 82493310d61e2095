// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vantrel {

class Popover;
class SegmentedControl;
class SessionStore;

/**
 * Where the clinician decides on the sender that recipient detection found: while detection runs, a capsule
 * saying so; for a proposed recipient, "Reply to this referral?" with confirm, edit and dismiss; for a
 * confirmed one, "To: " with the patient line, edit and remove. The editor popover writes the recipient,
 * patient and copies into the session on every keystroke. Nothing is shown otherwise.
 *
 * Everything shown is read from the session; `onConfirm` runs after every confirmation. GUI thread only.
 */
class RecipientChip : public QFrame {
    Q_OBJECT

public:
    RecipientChip(SessionStore& session, std::function<void()> onConfirm, QWidget* parent = nullptr);

    bool isEditing() const;

    // The controls, for the workspace's tests.
    QWidget* detectingCapsule() const { return m_detecting; }
    QWidget* proposalChip() const { return m_proposal; }
    QWidget* confirmedChip() const { return m_confirmed; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* toLine() const { return m_toLine; }
    QLabel* patientLine() const { return m_patientLine; }
    QToolButton* proposalEditButton() const { return m_proposalEdit; }
    QToolButton* proposalDismissButton() const { return m_proposalDismiss; }
    QToolButton* confirmedEditButton() const { return m_confirmedEdit; }
    QToolButton* confirmedDismissButton() const { return m_confirmedDismiss; }
    Popover* editor() const { return m_editor; }
    QLineEdit* recipientNameField() const { return m_recipientName; }
    SegmentedControl* roleControl() const { return m_role; }
    QLineEdit* practiceField() const { return m_practice; }
    QLineEdit* patientNameField() const { return m_patientName; }
    QLineEdit* patientDobField() const { return m_patientDob; }
    QPlainTextEdit* ccField() const { return m_cc; }
    QPushButton* useRecipientButton() const { return m_useRecipient; }

private:
    QWidget* buildDetecting();
    QWidget* buildProposal();
    QWidget* buildConfirmed();
    void buildEditor();
    void openEditor();
    void refresh();
    void refreshEditor();

    SessionStore& m_session;
    std::function<void()> m_onConfirm;
    QStackedWidget* m_pages;
    QWidget* m_empty = nullptr;
    QWidget* m_detecting = nullptr;
    QWidget* m_proposal = nullptr;
    QWidget* m_confirmed = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_toLine = nullptr;
    QLabel* m_patientLine = nullptr;
    QToolButton* m_proposalEdit = nullptr;
    QToolButton* m_proposalDismiss = nullptr;
    QToolButton* m_confirmedEdit = nullptr;
    QToolButton* m_confirmedDismiss = nullptr;
    Popover* m_editor = nullptr;
    QLineEdit* m_recipientName = nullptr;
    SegmentedControl* m_role = nullptr;
    QLineEdit* m_practice = nullptr;
    QLineEdit* m_patientName = nullptr;
    QLineEdit* m_patientDob = nullptr;
    QPlainTextEdit* m_cc = nullptr;
    QPushButton* m_useRecipient = nullptr;
    QString m_nameWhenOpened; ///< comes back if the editor closes on a blank name
};

} // namespace vantrel
