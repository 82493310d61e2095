// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// PDF files written by the tests themselves (they need a QGuiApplication for the fonts).
namespace vantrel::test {

struct PdfPage {
    enum class Kind { text, scanned, blank };
    Kind kind = Kind::text;
    QString text;

    static PdfPage withText(QString text) { return {Kind::text, std::move(text)}; }
    /// The text drawn into an image, as a scanner leaves it: no text layer.
    static PdfPage scanned(QString text) { return {Kind::scanned, std::move(text)}; }
    static PdfPage blank() { return {Kind::blank, {}}; }
};

/// US Letter pages, text set in 14-point lines from the top left; false when the file cannot be written.
bool writePdf(const QString& path, const QList<PdfPage>& pages);

/**
 * A one-page PDF under the standard security handler whose user password is not empty, so that it opens
 * only with a password. The keys are made up: no reader can unlock it, which is all a test needs.
 */
QByteArray lockedPdf();

/// A one-page PDF whose text layer holds `text` (ASCII, no parentheses or backslashes) in a standard font;
/// written without the platform's PDF writer, so no QGuiApplication is needed.
QByteArray textPdf(const QByteArray& text);

/// A page whose text layer is a form drawn ten times, itself ten draws of the next one, `levels` deep, the
/// last a line of text: a few hundred bytes that hold 10^levels lines.
QByteArray textRepeatPdf(int levels);

/// One blank page whose media box is `points` × `points`: rendered at 220 dpi it would take trillions of pixels.
QByteArray hugePagePdf(int points);

/// `pages` pages that share one content stream: `lines` (as for textPdf()) in 10-point type from the top.
QByteArray manyPagesPdf(int pages, const QList<QByteArray>& lines);

/// A page without text whose drawing fills the whole page 10^levels times, through forms drawn ten times
/// each: slow to render, quick to write.
QByteArray slowPagePdf(int levels);

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace vantrel::test
