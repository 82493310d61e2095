// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"

#include <QWidget>

namespace vantrel {

class PromptStore;

/**
 * One prompt of the gallery sheet's list: title with the specialty chip, the description in at most two
 * lines, the detail line (author and tags), and on the right the library control and "Preview". A click
 * anywhere outside the buttons asks for the preview too. Every text is plain: the gallery is outside input.
 */
class GalleryRow : public QWidget {
    Q_OBJECT

public:
    GalleryRow(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent = nullptr);

Q_SIGNALS:
    void previewRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace vantrel
