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

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace vantrel::test
