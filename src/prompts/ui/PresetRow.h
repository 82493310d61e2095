// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QWidget>

class QPushButton;

namespace vantrel {

/**
 * One preset of the Prompts tab's list: title (or "(untitled)") with the Default and Gallery badges and the
 * active mark, the description in at most two lines, the tag chips, and the Use (or disabled Active) and
 * Edit buttons. Every text is plain. The row is built for one state of the library and the session and
 * rebuilt when either changes.
 */
class PresetRow : public QWidget {
    Q_OBJECT

public:
    PresetRow(const PromptPreset& preset, bool active, QWidget* parent = nullptr);

Q_SIGNALS:
    void useRequested();
    void editRequested();
    void deleteRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace vantrel
