// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smartedits/SmartEditEditorModel.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

/**
 * The sheet in which a saved smart edit gets a new name, instruction or scope. Its rule and the text it was
 * learned from are shown read-only. "Save" hands the edited copy to `onSave` and closes; "Cancel", Escape
 * and any other way of closing save nothing. Open it with open(): it runs no event loop of its own.
 */
class SmartEditEditor : public QDialog {
    Q_OBJECT

public:
    using SaveHandler = std::function<void(const SmartEdit&)>;

    /// `prompts`: the prompt library, in its order, for the scope choices.
    SmartEditEditor(SmartEdit edit, const QList<PromptPreset>& prompts, SaveHandler onSave, QWidget* parent = nullptr);

    const SmartEditEditorModel& model() const { return m_model; }

    void save();

private:
    SmartEditEditorModel m_model;
    SaveHandler m_onSave;
    QLineEdit* m_name;
    QPlainTextEdit* m_instruction = nullptr;
    QComboBox* m_scope;
    QPushButton* m_save;
};

} // namespace vantrel
