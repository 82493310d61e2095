// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionTemplateDrafts.h"

#include <QPointer>
#include <QWidget>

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
 * puts every action back to the built-in texts. Switching to another action drops unsaved edits.
 *
 * GUI thread only. The store must outlive the tab.
 */
class ActionsSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ActionsSettingsTab(ActionStore& store, QWidget* parent = nullptr);

    /// Asks whether to reset every action; its Reset button does it, Cancel does nothing.
    QMessageBox* confirmReset();

    const ActionTemplateDrafts& drafts() const { return m_drafts; }
    SegmentedControl* actionPicker() const { return m_picker; }
    QPlainTextEdit* detectionEditor() const { return m_detection; }
    QPlainTextEdit* generationEditor() const { return m_generation; }
    QWidget* checklistNote() const { return m_checklistNote; }
    QWidget* fidelityNote() const { return m_fidelityNote; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* resetButton() const { return m_reset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPicker();
    /// Shows the drafts of the selected action in the editors.
    void showDrafts();
    void refreshSave();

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
    bool m_showing = false; ///< the editors are being filled from the drafts, not typed into
};

} // namespace vantrel
