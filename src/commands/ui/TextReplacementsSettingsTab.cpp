// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui/TextReplacementsSettingsTab.h"

#include "commands/TextReplacementListModel.h"
#include "commands/TextReplacementStore.h"
#include "commands/ui/ReplacementEditor.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Lists the store's replacements and turns buttons, activation and keys into changes of the store.
// Adding and editing go through an editor whose save handler calls the store, while removal calls
// it directly. The list is never changed by hand here: the model is built on the store, and its
// reset, like a change of selection, runs refresh() to bring count, notice and buttons back in
// line. A list row is used as an index into the store's items, so both must keep the same order.
QWidget* emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("emptyState"));
    auto* title = new QLabel(QStringLiteral("No Replacements"), box);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* description =
        new QLabel(QStringLiteral("Add a replacement to substitute spoken phrases with corrected text."), box);
    description->setForegroundRole(QPalette::PlaceholderText);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // Across the whole width, centred by its own alignment, so that it wraps in a narrow window.
    layout->addWidget(description);
    layout->addStretch();
    return box;
}

} // namespace

TextReplacementsSettingsTab::TextReplacementsSettingsTab(TextReplacementStore& store, QWidget* parent)
    : ListSettingsTab(store.saving(), parent), m_store(store), m_model(new TextReplacementListModel(store, this)),
      m_unreadable(new QLabel(this)), m_edit(new QPushButton(QStringLiteral("Edit"), this)),
      m_remove(new QPushButton(QStringLiteral("Remove"), this)), m_list(new QListView(content())) {
    m_unreadable->setObjectName(QStringLiteral("unreadable"));
    m_unreadable->setWordWrap(true);
    m_unreadable->setText(QStringLiteral("Your saved replacements could not be read. They are kept aside in the "
                                         "settings file, and changes made now are not saved over them."));
    auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("add"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_remove->setObjectName(QStringLiteral("remove"));

    m_list->setObjectName(QStringLiteral("replacements"));
    m_list->setAccessibleName(QStringLiteral("Text replacements"));
    // The view makes a new selection model in setModel(), so this has to come before
    // selectionChanged is connected below.
    m_list->setModel(m_model);
    // Several rows can be chosen at once, which is why Remove works on a list of ids and Edit asks
    // for exactly one row.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(4);
    setContent(emptyState(content()), m_list);
    addHeaderButton(m_edit);
    addHeaderButton(m_remove);
    addHeaderButton(add);
    addNotice(m_unreadable);

    connect(add, &QPushButton::clicked, this, &TextReplacementsSettingsTab::addNew);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
        // Checked again although refresh() disables the button otherwise, since first() needs a
        // list that is not empty.
        if (selected.size() == 1)
            edit(selected.first().row());
    });
    connect(m_remove, &QPushButton::clicked, this, &TextReplacementsSettingsTab::removeSelected);
    // Opens the activated row itself, even when other rows are selected too.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { edit(index.row()); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TextReplacementsSettingsTab::refresh);
    // A reset clears the selection without emitting selectionChanged, so without this connection
    // Edit and Remove could stay enabled with nothing selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TextReplacementsSettingsTab::refresh);
    refresh();
}

QString TextReplacementsSettingsTab::countText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" replacement") : QStringLiteral(" replacements"));
}

ReplacementEditor* TextReplacementsSettingsTab::addNew() {
    // The handler captures the store's address and not the tab, so the store must outlive the open
    // editor.
    TextReplacementStore* store = &m_store;
    return openSheet(new ReplacementEditor(
        ReplacementEditor::Purpose::add, TextReplacement::created(QDateTime::currentDateTimeUtc()),
        [store](const TextReplacement& added) { store->add(added); }, this));
}

ReplacementEditor* TextReplacementsSettingsTab::edit(int row) {
    // With three items, rows 0 to 2 pass; 3, or the -1 of an invalid index, opens nothing.
    if (row < 0 || row >= m_store.items().size())
        return nullptr;
    TextReplacementStore* store = &m_store;
    // The editor takes the item by value and update() receives the whole replacement without a
    // row, so the save does not depend on the row number still being right.
    return openSheet(new ReplacementEditor(
        ReplacementEditor::Purpose::edit, m_store.items().at(row),
        [store](const TextReplacement& edited) { store->update(edited); }, this));
}

void TextReplacementsSettingsTab::removeSelected() {
    // Every id is taken from the list as shown before the first deletion changes it.
    QList<QUuid> ids;
    // Ids stay valid where rows shift: with rows 1 and 2 chosen, deleting row 1 would move the
    // other one up into its place.
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        ids.append(index.data(TextReplacementListModel::idRole).toUuid());
    for (const QUuid& id : ids)
        m_store.remove(id);
}

void TextReplacementsSettingsTab::keyPressEvent(QKeyEvent* event) {
    // Backspace is accepted as well, because the main delete key of Mac keyboards sends it.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        removeSelected();
        // Skipping the base call leaves the event accepted, so the key does not travel on to a
        // parent widget, even when nothing was selected.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Works everything out afresh from the store and the selection, so it can run at any time after
// construction and as often as needed.
void TextReplacementsSettingsTab::refresh() {
    const qsizetype count = m_store.items().size();
    showCount(countText(count), count == 0);
    m_unreadable->setVisible(m_store.storedListUnreadable());
    // None selected disables both buttons, one enables both, and two or more leave only Remove.
    const qsizetype selected = m_list->selectionModel()->selectedIndexes().size();
    m_edit->setEnabled(selected == 1);
    m_remove->setEnabled(selected > 0);
}

} // namespace vantrel
