// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptsSettingsTab.h"

#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "platform/ui/RowCountModel.h"
#include "platform/ui/SymbolIcon.h"
#include "prompts/PresetListing.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/PresetRow.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "session/SessionStore.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

namespace vantrel {

// Shows the prompt library as a list and turns clicks and keys into calls on the store and the
// session. The tab keeps no copy of the presets: `refresh` gives the row model a count, and
// `buildRow` reads the preset at an index when that row is built. Actions change the store or the
// session's key, and the change signals lead back to `refresh`, so the actions need not touch the
// list themselves. The base class and `m_rows` must be set up before `m_list`, whose initialiser
// uses `content()` and `m_rows`.
PromptsSettingsTab::PromptsSettingsTab(SessionStore& session, PromptStore& prompts, PromptGalleryService& gallery,
                                       QList<ModelChoice> localModelChoices, QWidget* parent)
    : ListSettingsTab(prompts.saving(), parent), m_session(session), m_prompts(prompts), m_gallery(gallery),
      m_localModelChoices(std::move(localModelChoices)), m_rows(new RowCountModel(this)),
      m_list(new LazyRowListView(
          m_rows, [this](int row, QWidget* parent) { return buildRow(row, parent); }, content())) {
    setObjectName(QStringLiteral("promptsSettingsTab"));
    auto* browse =
        new QPushButton(symbolIcon(QStringLiteral("square.grid.2x2")), QStringLiteral("Browse Gallery"), this);
    browse->setObjectName(QStringLiteral("browseGallery"));
    browse->setFlat(true);
    auto* reset = new QPushButton(symbolIcon(QStringLiteral("arrow.counterclockwise")),
                                  QStringLiteral("Reset to defaults"), this);
    reset->setObjectName(QStringLiteral("resetToDefaults"));
    reset->setFlat(true);
    auto* add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("add"));

    m_list->setObjectName(QStringLiteral("presets"));
    m_list->setAccessibleName(QStringLiteral("Prompts"));
    setContent(new ContentPlaceholder(QStringLiteral("text.bubble"), QStringLiteral("No Prompts"),
                                      QStringLiteral("Add a prompt or reset to bundled defaults to get started."),
                                      content()),
               m_list);
    addHeaderButton(browse);
    addHeaderButton(reset);
    addHeaderButton(add);

    connect(browse, &QPushButton::clicked, this, &PromptsSettingsTab::browseGallery);
    connect(reset, &QPushButton::clicked, this, &PromptsSettingsTab::confirmReset);
    connect(add, &QPushButton::clicked, this, &PromptsSettingsTab::addNew);
    connect(&m_prompts, &PromptStore::itemsChanged, this, &PromptsSettingsTab::refresh);
    // The session's key decides which row is marked active, so a change to it needs fresh rows;
    // the other session fields have no effect here.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::selectedPromptKey)
            refresh();
    });
    // The connections report later changes only, so this first call shows the library as it stands
    // now, once the content is in place.
    refresh();
}

void PromptsSettingsTab::refresh() {
    const qsizetype count = m_prompts.items().size();
    showCount(PresetListing::countText(count), count == 0);
    m_rows->reset(int(count));
}

QWidget* PromptsSettingsTab::buildRow(int row, QWidget* parent) {
    const PromptPreset& preset = m_prompts.items().at(row);
    auto* widget = new PresetRow(preset, PresetListing::isActive(preset, m_session.selectedPromptKey()), parent);
    // The handlers keep the row index, not the preset, so they act on whatever stands at that
    // index when triggered. A change of the library therefore has to reset the rows, which
    // `refresh` does.
    connect(widget, &PresetRow::useRequested, this, [this, row] { use(row); });
    connect(widget, &PresetRow::editRequested, this, [this, row] { edit(row); });
    connect(widget, &PresetRow::deleteRequested, this, [this, row] { remove(row); });
    return widget;
}

void PromptsSettingsTab::use(int row) {
    if (row >= 0 && row < m_prompts.items().size())
        m_session.setSelectedPromptKey(m_prompts.items().at(row).id);
}

PromptEditor* PromptsSettingsTab::edit(int row) {
    if (row < 0 || row >= m_prompts.items().size())
        return nullptr;
    // The callback captures the store, not the tab or the row, so saving does not depend on the
    // index the preset has by then.
    PromptStore* prompts = &m_prompts;
    return openSheet(new PromptEditor(
        m_prompts.items().at(row), m_localModelChoices,
        [prompts](const PromptPreset& edited) { prompts->update(edited); }, this));
}

PromptEditor* PromptsSettingsTab::addNew() {
    PromptStore* prompts = &m_prompts;
    return openSheet(new PromptEditor(
        PromptPreset(), m_localModelChoices, [prompts](const PromptPreset& added) { prompts->add(added); }, this));
}

void PromptsSettingsTab::remove(int row) { m_prompts.removeAt(row); }

QMessageBox* PromptsSettingsTab::confirmReset() {
    // The box deletes itself when closed, which sets this QPointer back to null. A second request
    // while the box is still open reuses it instead of stacking another.
    if (!m_resetConfirmation) {
        m_resetConfirmation =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset prompts"),
                            QStringLiteral("Reset prompts to bundled defaults?"), QMessageBox::NoButton, this);
        m_resetConfirmation->setObjectName(QStringLiteral("resetConfirmation"));
        m_resetConfirmation->setTextFormat(Qt::PlainText);
        m_resetConfirmation->setInformativeText(
            QStringLiteral("Your custom prompts and edits will be replaced with the prompts that ship with the app."));
        QPushButton* resetButton =
            m_resetConfirmation->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
        resetButton->setObjectName(QStringLiteral("reset"));
        // Cancel is the default button, so pressing Return does not replace the library.
        m_resetConfirmation->setDefaultButton(m_resetConfirmation->addButton(QMessageBox::Cancel));
        m_resetConfirmation->setAttribute(Qt::WA_DeleteOnClose);
        // `open` returns at once without an answer, so the reset hangs on this button's click;
        // closing the box any other way leaves the library as it was.
        connect(resetButton, &QPushButton::clicked, this, [this] { m_prompts.resetToDefaults(); });
    }
    m_resetConfirmation->open();
    return m_resetConfirmation;
}

PromptGalleryView* PromptsSettingsTab::browseGallery() {
    return openSheet(new PromptGalleryView(m_gallery, m_prompts, this));
}

void PromptsSettingsTab::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete)) {
        remove(m_list->currentIndex().row());
        return;
    }
    // Other keys go to QWidget's handler, which ignores them so that the parent widget can have
    // them.
    QWidget::keyPressEvent(event);
}

} // namespace vantrel
