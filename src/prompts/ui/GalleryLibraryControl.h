// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"

#include <QWidget>

namespace vantrel {

class PromptStore;

/**
 * The one library action that fits a gallery prompt, for its row and its preview: "Add" when the library
 * has no copy, "Added" or "Update" (a newer gallery version) with a remove button when it has one. Built for
 * the library as it stands; the owner rebuilds it when the library changes, with deleteLater(), since the
 * change comes from inside one of its clicks.
 */
class GalleryLibraryControl : public QWidget {
    Q_OBJECT

public:
    GalleryLibraryControl(const GalleryPrompt& prompt, PromptStore& prompts, QWidget* parent = nullptr);
};

} // namespace vantrel
