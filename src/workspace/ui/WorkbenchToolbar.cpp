// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WorkbenchToolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

// The icons live in the resources library; a static library's resources are registered only when asked.
static void registerIconResources() { Q_INIT_RESOURCE(resources); }

namespace vantrel {

namespace {

/// One button at rest and while active (recording, enhancing); an empty active part keeps the resting one.
struct ButtonLook {
    const char* name;
    const char* icon; ///< file name in the icon sets of the resources
    const char* caption;
    const char* accessibleName;
    const char* activeIcon;
    const char* activeCaption;
    const char* activeAccessibleName;
};

constexpr ButtonLook looks[] = {
    {"record", "record", "Record", "Record", "stop", "Stop", "Stop recording"},
    {"importAudio", "import", "Import", "Import audio file", "", "", ""},
    {"contextCart", "cart", "Context", "Context cart", "", "", ""},
    {"enhance", "enhance", "Enhance", "Enhance", "stop", "Stop", "Stop enhancing"},
    {"copy", "copy", "Copy", "Copy current version", "", "", ""},
    {"mail", "mail", "Mail", "Send via Mail", "", "", ""},
    {"save", "save", "Save", "Save to history", "", "", ""},
    {"clear", "clear", "Clear", "Clear", "", "", ""},
};

/// The least width of a captioned button, so that short captions still line up.
constexpr int captionedButtonWidth = 54;

const char* pick(const char* resting, const char* active, bool isActive) {
    return isActive && *active ? active : resting;
}

} // namespace

WorkbenchToolbar::WorkbenchToolbar(QWidget* parent) : QWidget(parent) {
    registerIconResources();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int i = 0; i < int(std::size(looks)); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(looks[i].name));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT triggered(Action(i)); });
        layout->addWidget(button);
        m_buttons.append(button);
        showLook(i, false);
    }
    setCaptioned(true);
    // Not the button's own shortcut: that one animates a press, so the Space key's release on a focused Record
    // pressed it a second time, and while Record was disabled the keys reached the focused button as its Space.
    // This one takes the keys wherever the focus is in the window and acts only while Record is enabled.
    auto* recordShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), this);
    connect(recordShortcut, &QShortcut::activated, this, [this] {
        if (button(Action::record)->isEnabled())
            Q_EMIT triggered(Action::record);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QToolButton* WorkbenchToolbar::button(Action action) const { return m_buttons[int(action)]; }

void WorkbenchToolbar::setCaptioned(bool captioned) {
    m_captioned = captioned;
    for (QToolButton* button : std::as_const(m_buttons)) {
        button->setToolButtonStyle(captioned ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        button->setMinimumWidth(captioned ? captionedButtonWidth : 0);
    }
}

void WorkbenchToolbar::fitWidth(int room) {
    // Captioned again where they fitted when last measured, or were never measured in this font: measured now.
    if (!m_captioned && m_captionedWidth <= room)
        setCaptioned(true);
    if (!m_captioned)
        return;
    const int wanted = layout()->sizeHint().width();
    if (wanted <= room)
        return;
    m_captionedWidth = wanted;
    setCaptioned(false);
}

void WorkbenchToolbar::showLook(int index, bool active) {
    QToolButton* button = m_buttons[index];
    const ButtonLook& look = looks[index];
    const bool darkButtons = button->palette().color(QPalette::Button).lightness() < 128;
    button->setIcon(QIcon(QStringLiteral(":/icons/%1/%2.svg")
                              .arg(darkButtons ? QStringLiteral("dark") : QStringLiteral("light"),
                                   QString::fromLatin1(pick(look.icon, look.activeIcon, active)))));
    button->setText(QString::fromLatin1(pick(look.caption, look.activeCaption, active)));
    button->setAccessibleName(QString::fromLatin1(pick(look.accessibleName, look.activeAccessibleName, active)));
}

void WorkbenchToolbar::setState(const ToolbarState& state) {
    const ToolbarState::Button* buttons[] = {&state.record, &state.importAudio, &state.contextCart, &state.enhance,
                                             &state.copy,   &state.mail,        &state.save,        &state.clear};
    for (int i = 0; i < int(std::size(buttons)); ++i) {
        QToolButton* button = m_buttons[i];
        button->setEnabled(buttons[i]->enabled);
        button->setToolTip(buttons[i]->help);
        if (button->property("active").toBool() != buttons[i]->active) {
            button->setProperty("active", buttons[i]->active);
            showLook(i, buttons[i]->active);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
}

void WorkbenchToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font or style sizes the captions anew: they are measured again at the next fit.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_captionedWidth = 0;
    if (event->type() == QEvent::PaletteChange)
        for (int i = 0; i < m_buttons.size(); ++i)
            showLook(i, m_buttons[i]->property("active").toBool());
}

} // namespace vantrel
