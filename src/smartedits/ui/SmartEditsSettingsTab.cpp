// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditsSettingsTab.h"

#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "platform/ui/RowCountModel.h"
#include "prompts/PromptStore.h"
#include "smartedits/SmartEditStore.h"
#include "smartedits/ui/SmartEditEditor.h"
#include "smartedits/ui/SmartEditRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

// Shows the store's smart edits as a grouped list, with a count, a notice about the store's state
// and a placeholder for an empty list. Changes in the store or the prompts lead to refresh(),
// which reads everything anew, replaces m_shown and resets the row count. The list view then has
// buildRow() make widgets from m_shown by index. A row's signals lead back by the edit's id to the
// store, to edit() or to confirmDelete(), so the tab changes no edit itself.
SmartEditsSettingsTab::SmartEditsSettingsTab(SmartEditStore& store, PromptStore& prompts, QWidget* parent)
    : QWidget(parent), m_store(store), m_prompts(prompts), m_count(new QLabel(this)), m_status(new QLabel(this)),
      m_notice(new QFrame(this)), m_noticeTitle(new QLabel(m_notice)), m_noticeExplanation(new QLabel(m_notice)),
      m_noticeReason(new QLabel(m_notice)), m_retry(new QPushButton(QStringLiteral("Retry"), m_notice)),
      m_content(new QStackedWidget(this)), m_rows(new RowCountModel(this)),
      m_list(new LazyRowListView(
          m_rows, [this](int row, QWidget* parent) { return buildRow(row, parent); }, m_content)),
      m_placeholder(new ContentPlaceholder(QStringLiteral("wand.and.stars"), QString(), QString(), m_content)) {
    setObjectName(QStringLiteral("smartEditsSettingsTab"));
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_status->setObjectName(QStringLiteral("storeStatus"));
    // The same amber as the save sheet's warning colour: 0.55, 0.3 and 0.05 of 255 round to 140,
    // 77 and 13.
    m_status->setStyleSheet(QStringLiteral("color: rgb(140, 77, 13);"));

    m_notice->setObjectName(QStringLiteral("storeNotice"));
    // The selector must match the object name set above. It keeps the tint on the frame; without
    // it the labels and the button inside would each draw their own box.
    m_notice->setStyleSheet(
        QStringLiteral("#storeNotice { background: rgba(255, 214, 102, 60); border-radius: 8px; }"));
    for (QLabel* label : {m_noticeTitle, m_noticeExplanation, m_noticeReason}) {
        // QLabel guesses the format by default, so a message that looks like markup would be
        // rendered instead of shown as it is.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_noticeTitle->setObjectName(QStringLiteral("noticeTitle"));
    QFont bold = m_noticeTitle->font();
    bold.setWeight(QFont::DemiBold);
    m_noticeTitle->setFont(bold);
    m_noticeExplanation->setObjectName(QStringLiteral("noticeExplanation"));
    m_noticeReason->setObjectName(QStringLiteral("noticeReason"));
    m_noticeReason->setForegroundRole(QPalette::PlaceholderText);
    auto* noticeColumn = new QVBoxLayout(m_notice);
    noticeColumn->setContentsMargins(12, 9, 12, 9);
    noticeColumn->addWidget(m_noticeTitle);
    noticeColumn->addWidget(m_noticeExplanation);
    noticeColumn->addWidget(m_noticeReason);
    m_retry->setObjectName(QStringLiteral("retry"));
    noticeColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    // What Retry does is decided from the store's state at the click, and the order counts: a load
    // failure goes before a read-only notice, so with both present tryAgain() runs. With neither,
    // what is left to repeat is the save.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_store.loadFailure())
            m_store.tryAgain(); // a locked keyring is asked again only when the clinician chooses it
        else if (m_store.readOnlyNotice())
            m_store.retryOpening();
        else
            m_store.document().save();
    });

    m_list->setObjectName(QStringLiteral("smartEdits"));
    m_list->setAccessibleName(QStringLiteral("SmartEdits"));
    // The order of adding gives the page numbers refresh() uses: 0 for the placeholder, 1 for the
    // list.
    m_content->addWidget(m_placeholder);
    m_content->addWidget(m_list);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->addWidget(m_count);
    header->addWidget(m_status);
    header->addStretch();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* noticeRow = new QVBoxLayout;
    noticeRow->setContentsMargins(12, 8, 12, 0);
    noticeRow->addWidget(m_notice);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addLayout(noticeRow);
    layout->addWidget(m_content, 1);

    connect(&m_store, &SmartEditStore::itemsChanged, this, &SmartEditsSettingsTab::refresh);
    connect(&m_store, &SmartEditStore::loadingChanged, this, &SmartEditsSettingsTab::refresh);
    connect(&m_store, &SmartEditStore::loadFailureChanged, this, &SmartEditsSettingsTab::refresh);
    connect(&m_store, &SmartEditStore::readOnlyNoticeChanged, this, &SmartEditsSettingsTab::refresh);
    connect(&m_store, &SmartEditStore::saveFailureChanged, this, &SmartEditsSettingsTab::refresh);
    connect(&m_store, &SmartEditStore::recoveryNoticeChanged, this, &SmartEditsSettingsTab::refresh);
    // The groups are formed from the prompts as well as the edits, so a change to the prompts can
    // change the list.
    connect(&m_prompts, &PromptStore::itemsChanged, this, &SmartEditsSettingsTab::refresh);
    // The signals report later changes only; this call shows the state the store is in already.
    refresh();
}

// Rebuilds the whole display from the store each time, so the signals can arrive in any order and
// none needs to say what changed.
void SmartEditsSettingsTab::refresh() {
    const qsizetype count = m_store.items().size();
    const bool opening = m_store.isLoading();
    m_count->setText(opening ? QStringLiteral("Opening SmartEdits\u2026") : SmartEditsListing::countText(count));
    // Until the file is open, an empty list says nothing about what is saved.
    m_placeholder->setTitle(opening ? QStringLiteral("Opening your SmartEdits\u2026")
                                    : QStringLiteral("No SmartEdits"));
    m_placeholder->setDescription(
        opening ? QStringLiteral("They appear here once the keyring has handed over their key. Unlock it if your "
                                 "desktop asks.")
                : QStringLiteral("Select text in an enhanced note, right-click, and choose “Save as SmartEdit…”. "
                                 "Vantrel will make that correction for you from then on."));
    // The four possible troubles are reduced to one notice or none, so the status text, the frame
    // and the Retry button speak of the same one.
    const std::optional<SmartEditsListing::StoreNotice> notice = SmartEditsListing::storeNotice(
        m_store.loadFailure(), m_store.readOnlyNotice(), m_store.saveFailure(), m_store.recoveryNotice());
    m_status->setVisible(notice.has_value());
    m_notice->setVisible(notice.has_value());
    if (notice) {
        m_status->setText(QStringLiteral("· ") + notice->status);
        m_noticeTitle->setText(notice->title);
        m_noticeExplanation->setText(notice->explanation);
        m_noticeReason->setText(notice->reason);
    }
    m_noticeReason->setVisible(notice && !notice->reason.isEmpty());
    m_retry->setVisible(notice && notice->offersRetry);
    // While the store is opening, a further attempt can't be started from here.
    m_retry->setEnabled(!opening);
    m_content->setCurrentIndex(count == 0 ? 0 : 1);
    // m_shown has to be replaced before the reset, because the view builds its rows by index from
    // it. Headings count as rows: three edits under two headings give five rows, while the count
    // above still says three.
    m_shown = SmartEditsListing::rows(SmartEditsListing::groups(m_store.items(), m_prompts.items()));
    m_rows->reset(int(m_shown.size()));
}

// Makes the widget for one entry of m_shown, so row must be a valid index there. An entry without
// a heading must hold an edit, as it is dereferenced unchecked.
QWidget* SmartEditsSettingsTab::buildRow(int row, QWidget* parent) {
    const SmartEditsListing::Row& shown = m_shown.at(row);
    if (shown.heading) {
        auto* heading = new QLabel(*shown.heading, parent);
        heading->setObjectName(QStringLiteral("sectionHeading"));
        heading->setTextFormat(Qt::PlainText);
        heading->setContentsMargins(12, 10, 12, 2);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        return heading;
    }
    // The handlers capture a copy of the id. The reference into m_shown and the row number are
    // good only until the next refresh(), and a handler may run after that.
    const QUuid id = shown.edit->id;
    auto* widget = new SmartEditRow(*shown.edit, parent);
    connect(widget, &SmartEditRow::enabledChanged, this, [this, id](bool enabled) { m_store.setEnabled(id, enabled); });
    connect(widget, &SmartEditRow::editRequested, this, [this, id] { edit(id); });
    connect(widget, &SmartEditRow::deleteRequested, this, [this, id] { confirmDelete(id); });
    return widget;
}

// m_editingId keeps the last id after the editor has closed, so m_editing decides whether it still
// counts.
std::optional<QUuid> SmartEditsSettingsTab::editingId() const { return m_editing ? m_editingId : std::nullopt; }

// Opens the editor on a copy of the edit and returns at once; the result comes through the
// callback. Returns null when the store no longer has the id, for example when the edit was
// deleted after its row was built.
SmartEditEditor* SmartEditsSettingsTab::edit(const QUuid& id) {
    const std::optional<SmartEdit> edit = m_store.item(id);
    if (!edit)
        return nullptr;
    SmartEditStore* store = &m_store;
    // Only the sheet's fields are written over what the store holds now: a receipt chip may have switched the
    // edit off or counted it meanwhile. An edit deleted while its sheet is open is not brought back.
    m_editing = new SmartEditEditor(
        *edit, m_prompts.items(),
        [store](const SmartEdit& edited) {
            if (const std::optional<SmartEdit> current = store->item(edited.id))
                store->update(SmartEditEditorModel::withSheetFields(*current, edited));
        },
        this);
    m_editingId = id;
    m_editing->setAttribute(Qt::WA_DeleteOnClose);
    m_editing->setWindowModality(Qt::WindowModal);
    // However the sheet closes, nothing is being edited any more.
    connect(m_editing, &QDialog::finished, this, [this] { m_editing.clear(); });
    m_editing->open();
    return m_editing;
}

// Asks before deleting and returns the open box without waiting for the answer, or null when the
// id is gone. The removal happens in the Delete button's handler.
QMessageBox* SmartEditsSettingsTab::confirmDelete(const QUuid& id) {
    const std::optional<SmartEdit> edit = m_store.item(id);
    if (!edit)
        return nullptr;
    // A question still open from before is dropped, so the box on screen belongs to the latest
    // request.
    delete m_pendingDelete;
    m_pendingDelete = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete SmartEdit"),
                                      SmartEditsListing::deleteTitle(*edit), QMessageBox::NoButton, this);
    m_pendingDelete->setObjectName(QStringLiteral("deleteConfirmation"));
    // The title is made from the edit, so text in it that looks like markup must be shown
    // literally.
    m_pendingDelete->setTextFormat(Qt::PlainText);
    m_pendingDelete->setInformativeText(SmartEditsListing::deleteMessage());
    QPushButton* remove = m_pendingDelete->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    // With Cancel as the default button, pressing Enter by habit deletes nothing.
    m_pendingDelete->setDefaultButton(m_pendingDelete->addButton(QMessageBox::Cancel));
    m_pendingDelete->setAttribute(Qt::WA_DeleteOnClose);
    connect(remove, &QPushButton::clicked, this, [this, id] { m_store.remove(id); });
    m_pendingDelete->open();
    return m_pendingDelete;
}

} // namespace vantrel
