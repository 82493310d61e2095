// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/GalleryPreview.h"

#include "platform/ui/Caption.h"
#include "platform/ui/ScreenFit.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/GalleryLibraryControl.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// Shows one gallery prompt in a dialog and keeps its library buttons in step with the store. The
// prompt is copied into the dialog, while the store is held by reference and has to outlive it.
// Each itemsChanged signal replaces the library control with one built for the new state; the
// title, description and body are set once and stay.
GalleryPreview::GalleryPreview(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent)
    : QDialog(parent), m_prompt(prompt), m_prompts(prompts), m_buttons(new QHBoxLayout) {
    setObjectName(QStringLiteral("galleryPreview"));
    setWindowTitle(m_prompt.title);
    setMinimumSize(520, 440);
    keepWithinScreen(this);

    auto* title = new QLabel(m_prompt.title, this);
    title->setObjectName(QStringLiteral("title"));
    // A QLabel guesses the format by default, so a title that looks like HTML would be rendered as
    // rich text without this.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto* body = new QPlainTextEdit(this);
    body->setObjectName(QStringLiteral("body"));
    body->setReadOnly(true);
    body->setPlainText(m_prompt.body);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->setMinimumHeight(120); // it scrolls; the dialog fits a small screen

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    m_buttons->addStretch();
    m_buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    if (m_prompt.description && !m_prompt.description->isEmpty()) {
        QLabel* description = captionLabel(*m_prompt.description, this);
        description->setObjectName(QStringLiteral("description"));
        layout->addWidget(description);
    }
    layout->addWidget(body, 1);
    layout->addWidget(
        captionLabel(QStringLiteral("Imported prompts run on your selected Enhancement Backend \u2014 the "
                                    "gallery never changes where your transcript is sent."),
                     this));
    // The button row has no parent until this call, which hands it to the dialog's layout.
    layout->addLayout(m_buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_prompts, &PromptStore::itemsChanged, this, &GalleryPreview::rebuildLibraryControl);
    rebuildLibraryControl();
}

// Deletion waits for the event loop, so the old control is hidden first; otherwise both would show
// side by side for a moment. The constructor calls this too, when there is no old control to
// retire. The new one goes to the end of the row, after Close.
void GalleryPreview::rebuildLibraryControl() {
    if (m_libraryControl) {
        // The change may come from a click inside the old control.
        m_libraryControl->hide();
        m_libraryControl->deleteLater();
    }
    m_libraryControl = new GalleryLibraryControl(m_prompt, m_prompts, this);
    m_buttons->addWidget(m_libraryControl);
}

} // namespace vantrel
