// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"

#include <QDialog>

class QHBoxLayout;

namespace vantrel {

class PromptStore;

/**
 * A gallery prompt shown whole: title, description, the body (selectable, plain text), a note that imported
 * prompts run on the selected back end, Close and the library control, which follows the library.
 */
class GalleryPreview : public QDialog {
    Q_OBJECT

public:
    GalleryPreview(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent = nullptr);

    const GalleryPrompt& prompt() const { return m_prompt; }

private:
    void rebuildLibraryControl();

    GalleryPrompt m_prompt;
    PromptStore& m_prompts;
    QHBoxLayout* m_buttons;
    QWidget* m_libraryControl = nullptr;
};

} // namespace vantrel
