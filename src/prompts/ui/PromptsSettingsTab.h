// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/ListSettingsTab.h"
#include "settings/ModelChoices.h"

#include <QPointer>

class QMessageBox;

namespace vantrel {

class LazyRowListView;
class PromptEditor;
class PromptGalleryService;
class PromptGalleryView;
class PromptStore;
class RowCountModel;
class SessionStore;

/**
 * The "Prompts" settings tab: the library in its order with the count, which preset the session uses (Use
 * makes another one its prompt), Add and Edit through the prompt editor, Delete from a row's menu (or the
 * Delete key on the current row; that preset alone), the community gallery, and a reset to the shipped
 * defaults after a confirmation. Follows the library and the session's prompt as they change elsewhere.
 *
 * GUI thread only. Everything passed in must outlive the tab.
 */
class PromptsSettingsTab : public ListSettingsTab {
    Q_OBJECT

public:
    PromptsSettingsTab(SessionStore& session, PromptStore& prompts, PromptGalleryService& gallery,
                       QList<ModelChoice> localModelChoices, QWidget* parent = nullptr);

    /// Makes the preset at `row` the session's prompt.
    void use(int row);
    /// Opens the editor on a copy of the preset at `row`; Save updates it. None for a row that is not there.
    PromptEditor* edit(int row);
    /// Opens the editor on a blank preset; Save adds it.
    PromptEditor* addNew();
    /// Deletes the preset at `row`, without confirmation.
    void remove(int row);
    /// Asks whether to reset the library to the shipped defaults; Reset does it.
    QMessageBox* confirmReset();
    /// Opens the gallery sheet.
    PromptGalleryView* browseGallery();

    LazyRowListView* list() const { return m_list; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    QWidget* buildRow(int row, QWidget* parent);

    SessionStore& m_session;
    PromptStore& m_prompts;
    PromptGalleryService& m_gallery;
    QList<ModelChoice> m_localModelChoices;
    RowCountModel* m_rows;
    LazyRowListView* m_list;
    QPointer<QMessageBox> m_resetConfirmation;
};

} // namespace vantrel
