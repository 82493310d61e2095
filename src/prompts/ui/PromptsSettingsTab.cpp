// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptsSettingsTab.h"

#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "platform/ui/RowCountModel.h"
#include "platform/ui/SymbolIcon.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "prompts/PresetListing.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/PresetRow.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "session/SessionStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

PromptsSettingsTab::PromptsSettingsTab(SessionStore& session, PromptStore& prompts, PromptGalleryService& gallery,
                                       QList<ModelChoice> localModelChoices, QWidget* parent)
    : QWidget(parent), m_session(session), m_prompts(prompts), m_gallery(gallery),
      m_localModelChoices(std::move(localModelChoices)), m_count(new QLabel(this)), m_content(new QStackedWidget(this)),
      m_rows(new RowCountModel(this)),
      m_list(new LazyRowListView(
          m_rows, [this](int row, QWidget* parent) { return buildRow(row, parent); }, m_content)) {
    setObjectName(QStringLiteral("promptsSettingsTab"));
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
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
    m_content->addWidget(
        new ContentPlaceholder(QStringLiteral("text.bubble"), QStringLiteral("No Prompts"),
                               QStringLiteral("Add a prompt or reset to bundled defaults to get started."), m_content));
    m_content->addWidget(m_list);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->addWidget(m_count);
    header->addStretch();
    header->addWidget(browse);
    header->addWidget(reset);
    header->addWidget(add);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addWidget(new UnsavedChangeNotice(m_prompts.saving(), this));
    layout->addWidget(m_content, 1);

    connect(browse, &QPushButton::clicked, this, &PromptsSettingsTab::browseGallery);
    connect(reset, &QPushButton::clicked, this, &PromptsSettingsTab::confirmReset);
    connect(add, &QPushButton::clicked, this, &PromptsSettingsTab::addNew);
    connect(&m_prompts, &PromptStore::itemsChanged, this, &PromptsSettingsTab::refresh);
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::selectedPromptKey)
            refresh();
    });
    refresh();
}

void PromptsSettingsTab::refresh() {
    const qsizetype count = m_prompts.items().size();
    m_count->setText(PresetListing::countText(count));
    m_content->setCurrentIndex(count == 0 ? 0 : 1);
    m_rows->reset(int(count));
}

QWidget* PromptsSettingsTab::buildRow(int row, QWidget* parent) {
    const PromptPreset& preset = m_prompts.items().at(row);
    auto* widget = new PresetRow(preset, PresetListing::isActive(preset, m_session.selectedPromptKey()), parent);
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
    PromptStore* prompts = &m_prompts;
    return openEditor(new PromptEditor(
        m_prompts.items().at(row), m_localModelChoices,
        [prompts](const PromptPreset& edited) { prompts->update(edited); }, this));
}

PromptEditor* PromptsSettingsTab::addNew() {
    PromptStore* prompts = &m_prompts;
    return openEditor(new PromptEditor(
        PromptPreset(), m_localModelChoices, [prompts](const PromptPreset& added) { prompts->add(added); }, this));
}

void PromptsSettingsTab::remove(int row) { m_prompts.removeAt(row); }

QMessageBox* PromptsSettingsTab::confirmReset() {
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
        m_resetConfirmation->setDefaultButton(m_resetConfirmation->addButton(QMessageBox::Cancel));
        m_resetConfirmation->setAttribute(Qt::WA_DeleteOnClose);
        connect(resetButton, &QPushButton::clicked, this, [this] { m_prompts.resetToDefaults(); });
    }
    m_resetConfirmation->open();
    return m_resetConfirmation;
}

PromptGalleryView* PromptsSettingsTab::browseGallery() {
    auto* sheet = new PromptGalleryView(m_gallery, m_prompts, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

PromptEditor* PromptsSettingsTab::openEditor(PromptEditor* editor) {
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    editor->open();
    return editor;
}

void PromptsSettingsTab::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete)) {
        remove(m_list->currentIndex().row());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vantrel
