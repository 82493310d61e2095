// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smartedits/SmartEditSaveSheetModel.h"

#include <QDialog>
#include <QList>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

/**
 * The modal sheet in which a passage captured from a note becomes a smart edit: how it works, which rule,
 * its name and scope, and whether it is applied to the note at once. It writes nothing and never closes
 * itself: "Save SmartEdit" and "Cancel" (also Escape and closing the window) only ask, and the presenter
 * closes it. While the presenter saves, the sheet waits (setSaving); a save that failed is shown in the sheet
 * (showSaveFailure) and can be tried again.
 */
class SmartEditSaveSheet : public QDialog {
    Q_OBJECT

public:
    explicit SmartEditSaveSheet(SmartEditSuggestion::Draft draft, QWidget* parent = nullptr);

    const SmartEditSaveSheetModel& model() const { return m_model; }

    /// Disables the choices and "Save SmartEdit" while the presenter's save runs.
    void setSaving(bool saving);
    /// Shows why the save did not happen; the next change or save clears it.
    void showSaveFailure(const QString& message);

    /// The saved edit, created now, and whether to apply it to the note (only with a rule).
    void save();
    /// Asks the presenter to close the sheet; Escape and the window's close button come here too.
    void reject() override;

Q_SIGNALS:
    void saveRequested(const SmartEdit& edit, bool applyNow);
    void cancelRequested();

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildFooter();
    QWidget* section(const QString& title, QVBoxLayout** content);
    void buildOptionRows(QVBoxLayout* into);
    void choiceChanged();
    void refresh();

    SmartEditSaveSheetModel m_model;
    bool m_saving = false;
    QLabel* m_selection = nullptr;
    QLineEdit* m_name = nullptr;
    QButtonGroup* m_tiers = nullptr;
    QLabel* m_tierExplanation = nullptr;
    QWidget* m_onDeviceWarning = nullptr;
    QWidget* m_rulesSection = nullptr;
    QList<QAbstractButton*> m_optionRows;
    QList<QLabel*> m_optionMarks;
    QWidget* m_replacementRow = nullptr;
    QLineEdit* m_replacement = nullptr;
    QLabel* m_feedbackIcon = nullptr;
    QLabel* m_feedbackText = nullptr;
    QWidget* m_feedback = nullptr;
    QWidget* m_instructionSection = nullptr;
    QPlainTextEdit* m_instruction = nullptr;
    QCheckBox* m_global = nullptr;
    QLabel* m_scopeExplanation = nullptr;
    QCheckBox* m_applyNow = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace vantrel
