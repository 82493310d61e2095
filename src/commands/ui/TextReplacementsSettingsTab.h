// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/ListSettingsTab.h"

class QLabel;
class QListView;
class QPushButton;

namespace vantrel {

class ReplacementEditor;
class TextReplacementListModel;
class TextReplacementStore;

/**
 * The "Replacements" settings tab: the count, Add, and the store's replacements in their order, each with
 * its switch (saved at once). Edit (or a double-click) opens the editor on a copy of the chosen row; Remove
 * (or the Delete key) deletes every chosen row. With none, an empty-state note stands in place of the list.
 */
class TextReplacementsSettingsTab : public ListSettingsTab {
    Q_OBJECT

public:
    explicit TextReplacementsSettingsTab(TextReplacementStore& store, QWidget* parent = nullptr);

    /// "0 replacements", "1 replacement", "2 replacements".
    static QString countText(qsizetype count);

    /// Opens the editor on a new replacement; Save adds it. Returns the open editor.
    ReplacementEditor* addNew();
    /// Opens the editor on the replacement of `row`; Save updates it. Nothing for a row that is not there.
    ReplacementEditor* edit(int row);
    /// Deletes the replacements of the selected rows.
    void removeSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    TextReplacementStore& m_store;
    TextReplacementListModel* m_model;
    QLabel* m_unreadable;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QListView* m_list;
};

} // namespace vantrel
