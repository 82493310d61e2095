// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextDocumentFragment>

namespace vantrel::test {

/// What a Qt label or tooltip shows of `text` in `format`: text taken for markup is rendered, so its tags vanish.
inline QString shownText(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool markup = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace vantrel::test
