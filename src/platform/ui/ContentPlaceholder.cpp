// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ContentPlaceholder.h"

#include "platform/ui/SymbolIcon.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

// Builds a centred column of a symbol, a title and a wrapped description. The constructor does all
// the setup, and the accessors then read and write the two labels directly, so no second copy of
// the texts has to be kept in step.
ContentPlaceholder::ContentPlaceholder(const QString& symbol, const QString& title, const QString& description,
                                       QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this)) {
    auto* image = new QLabel(this);
    // Rendered once, in the placeholder colour the palette has at construction; the pixmap does
    // not follow a later palette change.
    image->setPixmap(symbolIcon(symbol, palette().color(QPalette::PlaceholderText)).pixmap(48, 48));
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_description->setObjectName(QStringLiteral("placeholderDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which keeps the column
    // in the vertical middle.
    layout->addStretch();
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // Across the whole width, centred by its own alignment: a wrapped label placed by the layout's alignment
    // keeps its one-line height and loses the lines after the first.
    layout->addWidget(m_description);
    layout->addStretch();
}

QString ContentPlaceholder::title() const { return m_title->text(); }
QString ContentPlaceholder::description() const { return m_description->text(); }
// The labels were set to plain text in the constructor, so texts given later are not read as
// markup either.
void ContentPlaceholder::setTitle(const QString& title) { m_title->setText(title); }
void ContentPlaceholder::setDescription(const QString& description) { m_description->setText(description); }

} // namespace vantrel
