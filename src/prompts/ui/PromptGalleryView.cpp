// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptGalleryView.h"

#include "platform/ui/Caption.h"
#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "platform/ui/RowCountModel.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/SymbolIcon.h"
#include "prompts/GalleryListing.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/GalleryPreview.h"
#include "prompts/ui/GalleryRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Runs the gallery sheet: it fetches the prompts when first shown, filters them by the search text
// and shows either the rows or a page that says why there are none. A change in the gallery goes
// through refreshGallery(), which updates the header parts and then calls refreshList(); a new
// query or a library change goes to refreshList() directly. That method picks the page and resets
// the row count, and the list view gets its rows from buildRow(). The service and the store are
// held by reference and have to outlive the sheet.
const QColor orange(0x9a, 0x4f, 0x00);

QWidget* loadingState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("loading"));
    auto* spinner = new QProgressBar(box);
    // An equal minimum and maximum of 0 puts the bar in its busy mode, which shows activity
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    auto* text = new QLabel(QStringLiteral("Loading gallery\u2026"), box);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

} // namespace

// Builds the widgets, connects the signals and ends with a refresh, so a gallery that is already
// loaded shows at once. The search index starts from the prompts the service has now. The row
// factory given to the list captures the sheet and reads m_shown when it is called.
PromptGalleryView::PromptGalleryView(PromptGalleryService& gallery, PromptStore& prompts, QWidget* parent)
    : QDialog(parent), m_gallery(gallery), m_prompts(prompts), m_search(gallery.prompts()),
      m_refresh(new QPushButton(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this)),
      m_searchBar(new QWidget(this)), m_query(new QLineEdit(m_searchBar)), m_resultCount(new QLabel(m_searchBar)),
      m_clear(new QPushButton(m_searchBar)), m_statusLine(new QWidget(this)), m_statusText(new QLabel(m_statusLine)),
      m_content(new QStackedWidget(this)),
      m_noResults(new ContentPlaceholder(QStringLiteral("magnifyingglass"), QString(),
                                         QStringLiteral("Check the spelling or try a new search."), m_content)),
      m_rows(new RowCountModel(this)),
      m_list(new LazyRowListView(
          m_rows, [this](int row, QWidget* parent) { return buildRow(row, parent); }, m_content)) {
    setObjectName(QStringLiteral("promptGallery"));
    setWindowTitle(QStringLiteral("Prompt Gallery"));
    setMinimumSize(560, 520);
    keepWithinScreen(this);

    auto* heading = new QLabel(QStringLiteral("Prompt Gallery"), this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(heading);
    QLabel* subtitle = captionLabel(QStringLiteral("Community prompts \u2014 add them to your library."), this);
    subtitle->setWordWrap(false);
    titles->addWidget(subtitle);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    // A focused auto-default button would take over the Return key from Done, the sheet's default
    // button.
    m_refresh->setAutoDefault(false);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addLayout(titles);
    header->addStretch();
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addWidget(done, 0, Qt::AlignTop);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    auto* glass = new QLabel(m_searchBar);
    glass->setPixmap(
        symbolIcon(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText)).pixmap(14, 14));
    m_query->setObjectName(QStringLiteral("query"));
    m_query->setPlaceholderText(QStringLiteral("Search prompts, tags, specialty\u2026"));
    m_query->setFrame(false);
    m_resultCount->setObjectName(QStringLiteral("resultCount"));
    m_resultCount->setForegroundRole(QPalette::PlaceholderText);
    m_clear->setObjectName(QStringLiteral("clearQuery"));
    m_clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText)));
    m_clear->setFlat(true);
    m_clear->setAutoDefault(false);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    auto* searchRow = new QHBoxLayout(m_searchBar);
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(glass);
    searchRow->addWidget(m_query, 1);
    searchRow->addWidget(m_resultCount);
    searchRow->addWidget(m_clear);
    // A plain child widget does not paint its own background by default, so the tint set in the
    // palette below would not show without this.
    m_searchBar->setAutoFillBackground(true);
    QPalette searchPalette = m_searchBar->palette();
    QColor searchFill = palette().color(QPalette::PlaceholderText);
    searchFill.setAlphaF(0.1f);
    searchPalette.setColor(QPalette::Window, searchFill);
    m_searchBar->setPalette(searchPalette);

    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    auto* wifi = new QLabel(m_statusLine);
    wifi->setPixmap(symbolIcon(QStringLiteral("wifi.exclamationmark"), orange).pixmap(14, 14));
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    QPalette statusPalette = m_statusText->palette();
    statusPalette.setColor(QPalette::WindowText, orange);
    m_statusText->setPalette(statusPalette);
    auto* statusRow = new QHBoxLayout(m_statusLine);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(wifi);
    statusRow->addWidget(m_statusText, 1);

    m_list->setObjectName(QStringLiteral("galleryList"));
    m_list->setAccessibleName(QStringLiteral("Gallery prompts"));
    m_noResults->setObjectName(QStringLiteral("noResults"));
    auto* noPrompts =
        new ContentPlaceholder(QStringLiteral("tray"), QStringLiteral("No prompts"),
                               QStringLiteral("The gallery is empty or unavailable right now."), m_content);
    noPrompts->setObjectName(QStringLiteral("noPrompts"));
    // The order of these four calls is part of the logic, because Content values are cast to page
    // indexes and back: 0 is loading, 1 no prompts, 2 no results and 3 the list. A new page needs
    // its Content value at the same position.
    m_content->addWidget(loadingState(m_content));
    m_content->addWidget(noPrompts);
    m_content->addWidget(m_noResults);
    m_content->addWidget(m_list);

    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(12, 8, 12, 0);
    padded->setSpacing(8);
    padded->addWidget(m_searchBar);
    padded->addWidget(m_statusLine);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addLayout(padded);
    layout->addWidget(m_content, 1);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Not tied to the sheet: a refresh started here finishes even when the sheet closes first.
    connect(m_refresh, &QPushButton::clicked, &m_gallery, [this] { m_gallery.loadGallery(); });
    // textChanged also fires when code changes the text, so the clear button needs no refresh of
    // its own: clear() empties the field, and that leads to refreshList().
    connect(m_query, &QLineEdit::textChanged, this, &PromptGalleryView::refreshList);
    connect(m_clear, &QPushButton::clicked, m_query, &QLineEdit::clear);
    // Replaces the search index only. The rows on screen still come from m_shown, and the next
    // refreshList() filters with the new index.
    connect(&m_gallery, &PromptGalleryService::promptsChanged, this,
            [this] { m_search = GalleryListing::Search(m_gallery.prompts()); });
    connect(&m_gallery, &PromptGalleryService::changed, this, &PromptGalleryView::refreshGallery);
    // Library changes rebuild the rows as well, because a row's Add, Added or Update state is
    // fixed when the row is built.
    connect(&m_prompts, &PromptStore::itemsChanged, this, &PromptGalleryView::refreshList);
    refreshGallery();
}

// A window can be shown more than once, for example after being hidden, so the flag limits the
// automatic fetch to the first time. If that fetch brings nothing, later shows do not try again;
// the refresh button does.
void PromptGalleryView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // A gallery fetched before is shown at once and not fetched again.
    if (m_gallery.prompts().isEmpty())
        m_gallery.loadGallery();
}

PromptGalleryView::Content PromptGalleryView::content() const { return Content(m_content->currentIndex()); }

// Brings everything that depends on the service's state up to date. The refresh button is off
// during a load, so a click cannot start a second one. The search bar is hidden while there is
// nothing to search, and the status line while there is no message. The list comes last and picks
// the page.
void PromptGalleryView::refreshGallery() {
    m_refresh->setEnabled(!m_gallery.isLoading());
    m_searchBar->setVisible(!m_gallery.prompts().isEmpty());
    m_statusLine->setVisible(m_gallery.statusMessage().has_value());
    m_statusText->setText(m_gallery.statusMessage().value_or(QString()));
    refreshList();
}

void PromptGalleryView::refreshList() {
    const QString query = m_query->text();
    // Filtered results are kept in a member because rows are built later, by index into this list.
    m_shown = m_search.filtered(query);
    m_resultCount->setText(QString::number(m_shown.size()));
    m_resultCount->setVisible(!query.isEmpty());
    m_clear->setVisible(!query.isEmpty());
    m_noResults->setTitle(QStringLiteral("No Results for \u201c%1\u201d").arg(query));
    Content content = Content::list;
    // An empty gallery is checked before an empty result, so a query never blames the search for
    // missing prompts. Loading matters only while there are no prompts: refreshing a gallery of 40
    // keeps its list on screen. With those 40, a query that matches 3 shows the list and the count
    // 3, and one that matches none shows the no-results page.
    if (m_gallery.prompts().isEmpty())
        content = m_gallery.isLoading() ? Content::loading : Content::noPrompts;
    else if (m_shown.isEmpty())
        content = Content::noResults;
    m_content->setCurrentIndex(int(content));
    // The reset has to follow the assignment to m_shown: rows built for the new count read that
    // list, and an index past its end is not allowed.
    m_rows->reset(int(m_shown.size()));
}

// The row number must lie within m_shown. The prompt is copied, and the click handler keeps a copy
// too, because m_shown may be replaced before the click and the same index could then mean another
// prompt.
QWidget* PromptGalleryView::buildRow(int row, QWidget* parent) {
    const GalleryPrompt prompt = m_shown.at(row);
    auto* widget = new GalleryRow(prompt, m_prompts, parent);
    connect(widget, &GalleryRow::previewRequested, this, [this, prompt] { preview(prompt); });
    return widget;
}

// Allows one preview at a time: while one is open, a further call returns it unchanged, even when
// asked for a different prompt. The check relies on m_preview being null once the closed preview
// is gone.
GalleryPreview* PromptGalleryView::preview(const GalleryPrompt& prompt) {
    if (m_preview)
        return m_preview;
    m_preview = new GalleryPreview(prompt, m_prompts, this);
    // The preview is a child of the sheet, so without this every closed one would stay in memory
    // until the sheet goes.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the caller gets the preview while it is still on screen; the
    // window modality blocks the sheet but leaves the event loop running.
    m_preview->open();
    return m_preview;
}

} // namespace vantrel
