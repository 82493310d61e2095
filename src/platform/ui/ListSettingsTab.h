// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QBoxLayout;
class QDialog;
class QLabel;
class QStackedWidget;

namespace vantrel {

class FlowLayout;
class SettingsSaving;

/**
 * The frame of a settings tab that lists the clinician's own items: a header with the count and the tab's
 * buttons, a divider, the tab's notices and the line shown while a change did not reach the disk, and the
 * list, with a placeholder in its place while the list is empty. A subclass builds its placeholder and list
 * in content(), adds its buttons and notices, and calls showCount() whenever its items change.
 *
 * GUI thread only. `saving` must outlive the tab.
 */
class ListSettingsTab : public QWidget {
    Q_OBJECT

protected:
    explicit ListSettingsTab(SettingsSaving& saving, QWidget* parent = nullptr);

    /// The parent for the placeholder and the list.
    QStackedWidget* content() const { return m_content; }
    /// Shows `placeholder` while the list is empty and `list` otherwise. Both are children of content().
    void setContent(QWidget* placeholder, QWidget* list);
    /// Adds `button` at the header's end.
    void addHeaderButton(QWidget* button);
    /// Adds `notice` under the divider, above the line of an unsaved change.
    void addNotice(QWidget* notice);
    /// Shows `countText` in the header, and the placeholder for an empty list.
    void showCount(const QString& countText, bool empty);

    /// Opens `sheet` window-modal, deleted when it closes; returns it.
    template <class Sheet>
    static Sheet* openSheet(Sheet* sheet) {
        openModal(sheet);
        return sheet;
    }

private:
    static void openModal(QDialog* sheet);

    QLabel* m_count;
    FlowLayout* m_header;
    QBoxLayout* m_notices;
    QStackedWidget* m_content;
};

} // namespace vantrel
