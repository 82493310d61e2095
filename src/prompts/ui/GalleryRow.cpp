// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/GalleryRow.h"

#include "platform/ui/CapsuleLabel.h"
#include "platform/ui/ClampedLabel.h"
#include "platform/ui/PlainLabel.h"
#include "prompts/GalleryListing.h"
#include "prompts/ui/GalleryLibraryControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// Lays out one gallery prompt as a list row, with its texts on the left and its actions on the
// right, and turns both the Preview button and a click on the rest of the row into
// previewRequested. The row opens nothing itself; whoever builds it connects that signal. It keeps
// no copy of the prompt, so a changed prompt needs a new row.
GalleryRow::GalleryRow(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("galleryRow"));
    setCursor(Qt::PointingHandCursor);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    QLabel* title =
        plainLabel(prompt.title, this, {.weight = QFont::DemiBold, .wraps = false, .role = QPalette::WindowText});
    title->setObjectName(QStringLiteral("title"));
    titleLine->addWidget(title);
    // The specialty is optional, and without one the title stands alone on its line.
    if (prompt.specialty) {
        const QColor ink = palette().color(QPalette::PlaceholderText);
        QColor fill = palette().color(QPalette::WindowText);
        // The chip's fill is the text colour at 12 % opacity, so it follows the palette instead of
        // being a fixed grey.
        fill.setAlphaF(0.12f);
        auto* chip = new CapsuleLabel(*prompt.specialty, {ink, fill, 0.8, false, 6, 2}, this);
        chip->setObjectName(QStringLiteral("specialty"));
        titleLine->addWidget(chip);
    }
    titleLine->addStretch();

    auto* info = new QVBoxLayout;
    info->setSpacing(4);
    info->addLayout(titleLine);
    if (prompt.description && !prompt.description->isEmpty()) {
        // At most two lines, the second elided: a capped label would cut its lines at the top and bottom.
        auto* description = new ClampedLabel(2, this);
        description->setObjectName(QStringLiteral("description"));
        QFont font = description->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        description->setFont(font);
        description->setForegroundRole(QPalette::PlaceholderText);
        description->setText(*prompt.description);
        info->addWidget(description);
    }
    const QString detail = GalleryListing::detailLine(prompt);
    // An empty detail line adds no label, which would otherwise leave a blank strip and its
    // spacing under the description.
    if (!detail.isEmpty()) {
        QLabel* detailLabel =
            plainLabel(detail, this, {.fontScale = 0.8, .wraps = false, .role = QPalette::PlaceholderText});
        detailLabel->setObjectName(QStringLiteral("detail"));
        info->addWidget(detailLabel);
    }

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    actions->addWidget(new GalleryLibraryControl(prompt, prompts, this), 0, Qt::AlignRight);
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFlat(true);
    preview->setAutoDefault(false);
    preview->setForegroundRole(QPalette::Link);
    actions->addWidget(preview, 0, Qt::AlignRight);
    actions->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    // The text column has the only stretch factor, so it takes the spare width and the actions
    // stay at the right edge.
    layout->addLayout(info, 1);
    layout->addSpacing(8);
    layout->addLayout(actions);

    connect(preview, &QPushButton::clicked, this, &GalleryRow::previewRequested);
}

// Acts on release, not press, and only if the pointer is still inside the row, so a press can be
// called off by dragging away before letting go. Returning without the base call leaves the event
// accepted, so it does not travel on to the parent; other buttons and releases outside go to the
// base class.
void GalleryRow::mouseReleaseEvent(QMouseEvent* event) {
    // Clicks on the buttons never reach the row; the rest of its rectangle opens the preview.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT previewRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vantrel
