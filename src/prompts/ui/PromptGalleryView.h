// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryListing.h"
#include "prompts/GalleryPrompt.h"
#include "prompts/ui/GalleryPreview.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vantrel {

class ContentPlaceholder;
class LazyRowListView;
class PromptGalleryService;
class PromptStore;
class RowCountModel;

/**
 * The community gallery sheet: the gallery's prompts with a search field, the status line of the last
 * load, a preview of any prompt, and per prompt the library action that fits (Add, Update, remove). Loads
 * the gallery when first shown with nothing loaded yet; the refresh button loads it again. Done (Return)
 * closes it. Content: loading, "No prompts", no search results, or the list.
 *
 * GUI thread only; the gallery and the store must outlive the sheet.
 */
class PromptGalleryView : public QDialog {
    Q_OBJECT

public:
    enum class Content { loading, noPrompts, noResults, list };

    PromptGalleryView(PromptGalleryService& gallery, PromptStore& prompts, QWidget* parent = nullptr);

    Content content() const;
    /// The prompts the list shows now.
    const QList<GalleryPrompt>& shownPrompts() const { return m_shown; }
    LazyRowListView* list() const { return m_list; }
    /// Opens the preview of `prompt`; the one open preview when there is one already.
    GalleryPreview* preview(const GalleryPrompt& prompt);
    GalleryPreview* openPreview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshGallery();
    void refreshList();
    QWidget* buildRow(int row, QWidget* parent);

    PromptGalleryService& m_gallery;
    PromptStore& m_prompts;
    GalleryListing::Search m_search;
    QList<GalleryPrompt> m_shown;
    QPushButton* m_refresh;
    QWidget* m_searchBar;
    QLineEdit* m_query;
    QLabel* m_resultCount;
    QPushButton* m_clear;
    QWidget* m_statusLine;
    QLabel* m_statusText;
    QStackedWidget* m_content;
    ContentPlaceholder* m_noResults;
    RowCountModel* m_rows;
    LazyRowListView* m_list;
    QPointer<GalleryPreview> m_preview;
    bool m_shownOnce = false;
};

} // namespace vantrel
