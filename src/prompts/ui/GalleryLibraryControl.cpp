// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/GalleryLibraryControl.h"

#include "platform/ui/SymbolIcon.h"
#include "prompts/GalleryListing.h"
#include "prompts/PromptStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

// Looks up the library's copy of one gallery prompt, derives a state from the pair and lays out
// the buttons that fit it. The buttons call straight into the PromptStore, which therefore has to
// outlive the control. Nothing here watches the store, so a click leaves the shown state as it was
// until the owner builds a new control.
GalleryLibraryControl::GalleryLibraryControl(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("libraryControl"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const std::optional<PromptPreset> copy = prompts.presetForGalleryId(prompt.galleryId);
    const GalleryListing::LibraryState state = GalleryListing::libraryState(prompt, copy);
    PromptStore* store = &prompts;
    if (state == GalleryListing::LibraryState::notInLibrary) {
        auto* add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add"), this);
        add->setObjectName(QStringLiteral("add"));
        add->setAutoDefault(false);
        // The handler keeps its own copy of the prompt, because the reference parameter may be
        // gone by the time of a click.
        connect(add, &QPushButton::clicked, this, [store, prompt] { store->importGalleryPrompt(prompt); });
        layout->addWidget(add);
        return;
    }
    if (state == GalleryListing::LibraryState::added) {
        const QColor green(0x1b, 0x6b, 0x2c);
        auto* mark = new QLabel(this);
        mark->setPixmap(symbolIcon(QStringLiteral("checkmark"), green).pixmap(12, 12));
        auto* added = new QLabel(QStringLiteral("Added"), this);
        added->setObjectName(QStringLiteral("added"));
        QPalette palette = added->palette();
        palette.setColor(QPalette::WindowText, green);
        added->setPalette(palette);
        layout->addWidget(mark);
        layout->addWidget(added);
    } else {
        auto* update =
            new QPushButton(symbolIcon(QStringLiteral("arrow.triangle.2.circlepath")), QStringLiteral("Update"), this);
        update->setObjectName(QStringLiteral("update"));
        update->setAutoDefault(false);
        // Update makes the same import call as Add, so what happens to the existing copy is up to
        // the store.
        connect(update, &QPushButton::clicked, this, [store, prompt] { store->importGalleryPrompt(prompt); });
        layout->addWidget(update);
    }
    auto* remove = new QPushButton(symbolIcon(QStringLiteral("trash")), QString(), this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setFlat(true);
    remove->setAutoDefault(false);
    remove->setToolTip(QStringLiteral("Remove from your library"));
    remove->setAccessibleName(QStringLiteral("Remove from your library"));
    // Reading copy->id requires that libraryState answers notInLibrary whenever copy is empty,
    // since only that state returns early. The id is copied out because copy ends with the
    // constructor.
    const QString id = copy->id;
    connect(remove, &QPushButton::clicked, this, [store, id] { store->remove(id); });
    layout->addWidget(remove);
}

} // namespace vantrel
