// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsPage.h"

#include "platform/ui/Caption.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::SettingsPage {

// Holds the layout, colours and model-picker helpers that settings tabs share, as free functions
// that keep no state of their own. The column returned here belongs to the scrolled content
// widget, not to `tab`, whose own layout holds just the scroll area.
QVBoxLayout* scrollingColumn(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(tab);
    scroller->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroller);
    scroller->setWidget(content);
    outer->addWidget(scroller);
    return new QVBoxLayout(content);
}

QLabel* warningCaption(const QString& text, QWidget* parent) {
    QLabel* label = captionLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toneColor(StatusLine::Tone::missing));
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// Failure leaves the switch for the final return, so a value outside the enum comes out red too.
// With no default case, a compiler can point out a tone added later.
QColor toneColor(StatusLine::Tone tone) {
    switch (tone) {
    case StatusLine::Tone::working:
        return QColor(0x1b, 0x6b, 0x2c);
    case StatusLine::Tone::missing:
        return QColor(0x9a, 0x4f, 0x00);
    case StatusLine::Tone::failure:
        break;
    }
    return QColor(0xc6, 0x28, 0x28);
}

void addModelOptions(QComboBox* picker, const QList<ModelChoice>& choices) {
    for (const ModelChoice& choice : choices) {
        const ModelOption option = modelOptionLabel(choice);
        picker->addItem(option.text, option.value);
    }
}

// findData gives -1 for an unknown id, and setCurrentIndex(-1) clears the selection. If two rows
// carry the id, the first is taken.
void selectModel(QComboBox* picker, const QString& modelId) { picker->setCurrentIndex(picker->findData(modelId)); }

} // namespace vantrel::SettingsPage
