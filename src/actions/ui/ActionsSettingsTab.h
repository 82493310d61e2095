// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionTemplateDrafts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

class ActionStore;
class SegmentedControl;

/**
 * The "Actions" settings tab: for each enabled action of the library, what the intent model looks for and,
 * for a document action, how the document is written; Save writes the shown action, and a confirmed reset
 * puts every action back to the built-in texts. Leaving unsaved edits, for another action or elsewhere, asks
 * first in a line above the editors (save, discard or keep editing); nothing is dropped without it.
 *
 * GUI thread only. The store must outlive the tab.
 */
class ActionsSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ActionsSettingsTab(ActionStore& store, QWidget* parent = nullptr);

    /// Asks whether to reset every action; its Reset button does it, Cancel does nothing.
    QMessageBox* confirmReset();

    bool hasUnsavedEdits() const { return m_drafts.isDirty(); }
    /// Runs `leave` at once without unsaved edits; otherwise asks, and runs it after Save or Discard.
    void askBeforeLeaving(std::function<void()> leave);

    const ActionTemplateDrafts& drafts() const { return m_drafts; }
    SegmentedControl* actionPicker() const { return m_picker; }
    QPlainTextEdit* detectionEditor() const { return m_detection; }
    QPlainTextEdit* generationEditor() const { return m_generation; }
    QWidget* checklistNote() const { return m_checklistNote; }
    QWidget* fidelityNote() const { return m_fidelityNote; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* resetButton() const { return m_reset; }
    /// "Unsaved changes to …" with Save, Discard and Keep editing; shown while leaving waits for an answer.
    QWidget* unsavedQuestion() const { return m_unsaved; }
    QPushButton* saveAndLeaveButton() const { return m_saveAndLeave; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* keepEditingButton() const { return m_keepEditing; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPicker();
    /// Shows the drafts of the selected action in the editors.
    void showDrafts();
    void refreshSave();
    /// Runs what waited for the answer to the unsaved-changes question, and hides it.
    void leave();

    ActionStore& m_store;
    ActionTemplateDrafts m_drafts;
    QList<QString> m_pickerIds;
    SegmentedControl* m_picker;
    QWidget* m_editing;
    QPlainTextEdit* m_detection;
    QWidget* m_generationHeading;
    QPlainTextEdit* m_generation;
    QWidget* m_checklistNote;
    QWidget* m_fidelityNote;
    QPushButton* m_reset;
    QPushButton* m_save;
    QPointer<QMessageBox> m_resetQuestion;
    QWidget* m_unsaved;
    QLabel* m_unsavedText;
    QPushButton* m_saveAndLeave;
    QPushButton* m_discard;
    QPushButton* m_keepEditing;
    std::function<void()> m_leave; ///< what waits for the answer to m_unsaved
    bool m_showing = false;        ///< the editors are being filled from the drafts, not typed into
};

} // namespace vantrel
