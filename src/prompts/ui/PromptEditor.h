// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/PromptDraft.h"
#include "settings/ModelChoices.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

/**
 * Writes a new prompt or changes one, on a copy (PromptDraft): title, description, tags, system prompt, an
 * optional back end and model of its own, the chunking switch and the default mark. Save (or Ctrl+Return)
 * hands the finished preset to `onSave` and closes; Cancel closes and drops the changes. Save is disabled
 * while the title or the body is blank. Open it with open(), never exec().
 */
class PromptEditor : public QDialog {
    Q_OBJECT

public:
    using SaveHandler = std::function<void(const PromptPreset&)>;

    PromptEditor(PromptPreset preset, QList<ModelChoice> localModelChoices, SaveHandler onSave,
                 QWidget* parent = nullptr);

    const PromptDraft& draft() const { return m_draft; }

    /// What Save does; nothing while Save is disabled.
    void save();

private:
    void refresh();
    void showModelRow();

    PromptDraft m_draft;
    SaveHandler m_onSave;
    QLabel* m_heading;
    QLineEdit* m_title;
    QLineEdit* m_description;
    QPlainTextEdit* m_tags;
    QPlainTextEdit* m_body;
    QComboBox* m_provider;
    QLabel* m_modelLabel;
    QComboBox* m_model;
    QLabel* m_fixedModel;
    QCheckBox* m_default;
    QCheckBox* m_chunking;
    QPushButton* m_save;
};

} // namespace vantrel
