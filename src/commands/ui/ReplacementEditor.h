// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/TextReplacement.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantrel {

/**
 * Adds or edits one text replacement on a working copy: target, source terms (one per line), description
 * and the enabled switch. Nothing reaches the store until Save, which hands the copy to `onSave` and
 * closes; Cancel drops it. Save needs a target that is not blank.
 */
class ReplacementEditor : public QDialog {
    Q_OBJECT

public:
    using SaveHandler = std::function<void(const TextReplacement&)>;
    /// What the sheet does, which its title says however its fields change.
    enum class Purpose { add, edit };

    ReplacementEditor(Purpose purpose, TextReplacement replacement, SaveHandler onSave, QWidget* parent = nullptr);

    /// The terms of the source-terms text: one per line feed, trimmed of spaces and tabs, blank ones dropped.
    static QStringList termsFromText(const QString& text);
    /// "New Text Replacement" or "Edit Text Replacement": the window's title and the heading over its fields.
    static QString title(Purpose purpose);

    void save();

private:
    void refresh();

    TextReplacement m_replacement;
    SaveHandler m_onSave;
    QLabel* m_title;
    QLineEdit* m_target;
    QPlainTextEdit* m_terms;
    QLineEdit* m_description;
    QCheckBox* m_enabled;
    QPushButton* m_save;
};

} // namespace vantrel
