// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WorkbenchToolbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

namespace vantrel {

namespace {

struct ButtonLook {
    const char* name;
    const char* theme;        ///< freedesktop icon name
    const char* activeTheme;  ///< while active; empty: same icon
    QStyle::StandardPixmap fallback;
};

constexpr ButtonLook looks[] = {
    {"record", "audio-input-microphone", "media-playback-stop", QStyle::SP_MediaPlay},
    {"importAudio", "document-import", "", QStyle::SP_DialogOpenButton},
    {"contextCart", "view-list-details", "", QStyle::SP_FileDialogDetailedView},
    {"enhance", "tools-wizard", "media-playback-stop", QStyle::SP_ArrowUp},
    {"copy", "edit-copy", "", QStyle::SP_FileIcon},
    {"mail", "mail-send", "", QStyle::SP_CommandLink},
    {"save", "document-save", "", QStyle::SP_DialogSaveButton},
    {"clear", "edit-delete", "", QStyle::SP_TrashIcon},
};

QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QWidget* widget) {
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

} // namespace

WorkbenchToolbar::WorkbenchToolbar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (int i = 0; i < int(std::size(looks)); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(looks[i].name));
        button->setIcon(themed(looks[i].theme, looks[i].fallback, this));
        button->setIconSize(QSize(18, 18));
        button->setFixedSize(32, 32);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT triggered(Action(i)); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    // The shortcut acts only while Record is enabled: a disabled button ignores it.
    button(Action::record)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QToolButton* WorkbenchToolbar::button(Action action) const { return m_buttons[int(action)]; }

void WorkbenchToolbar::setState(const ToolbarState& state) {
    const ToolbarState::Button* buttons[] = {&state.record, &state.importAudio, &state.contextCart, &state.enhance,
                                             &state.copy,   &state.mail,        &state.save,        &state.clear};
    for (int i = 0; i < int(std::size(buttons)); ++i) {
        QToolButton* button = m_buttons[i];
        button->setEnabled(buttons[i]->enabled);
        button->setToolTip(buttons[i]->help);
        if (button->property("active").toBool() != buttons[i]->active) {
            button->setProperty("active", buttons[i]->active);
            const bool swap = buttons[i]->active && *looks[i].activeTheme;
            button->setIcon(themed(swap ? looks[i].activeTheme : looks[i].theme,
                                   swap ? QStyle::SP_MediaStop : looks[i].fallback, this));
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    // setShortcut survives; keep it in step with the label in case the style dropped it.
    button(Action::record)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
}

} // namespace vantrel
