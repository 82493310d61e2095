// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PdfFixtures.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vantrel::test {

// Produces small PDFs for tests in two ways. writePdf() paints pages through Qt at 72 dpi without
// margins, so one painter unit is one point and 612 × 792 covers the sheet; the writer starts with
// a page already open, so an empty list still yields one blank page. The other builders put
// together object bodies by hand and pass them to assemblePdf(), which numbers them by position
// and works out the byte offsets, so references such as "3 0 R" must match the order of the list.
// nestedFormsPdf() lets a tiny file demand a great deal of work.
bool writePdf(const QString& path, const QList<PdfPage>& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QRect page(0, 0, 612, 792);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        const PdfPage& p = pages.at(i);
        if (p.kind == PdfPage::Kind::text) {
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            painter.drawText(page.adjusted(54, 54, -54, -54), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, p.text);
        } else if (p.kind == PdfPage::Kind::scanned) {
            // 150 dpi, as a plain office scan.
            QImage scan(1275, 1650, QImage::Format_RGB32);
            // A new QImage holds uninitialised pixels, so the paper has to be filled before any
            // text is drawn.
            scan.fill(Qt::white);
            QPainter ink(&scan);
            QFont font(QStringLiteral("DejaVu Sans"));
            // Sized in pixels so that the result does not depend on the screen's dpi: 40 pixels at
            // 150 dpi print as 19.2 points.
            font.setPixelSize(40);
            ink.setFont(font);
            ink.setPen(Qt::black);
            ink.drawText(scan.rect().adjusted(110, 110, -110, -110), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         p.text);
            ink.end();
            painter.drawImage(page, scan);
        }
    }
    return painter.end();
}

namespace {

/// The objects numbered from 1, a cross-reference table and a trailer with `trailerExtra`.
QByteArray assemblePdf(const QList<QByteArray>& objects, const QByteArray& trailerExtra) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The header
        // line is 9 bytes long, which gives the first object the entry "0000000009 00000 n ".
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0. Every entry must be exactly 20 bytes, which is why a
    // space precedes each newline and offsets are padded to ten digits.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The root is fixed as object 1, so each caller has to list its catalog first.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// The trailer is what points to object 4, the encryption dictionary. /O and /U are 32-byte strings
// written as 64 hex digits, and the file's /ID is there because the handler mixes it into the key.
QByteArray lockedPdf() {
    return assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(64, '7') + "> /U <" + QByteArray(64, 'a') + "> >>"},
        " /Encrypt 4 0 R /ID [<" + QByteArray(32, '1') + "> <" + QByteArray(32, '1') + ">]");
}

QByteArray textPdf(const QByteArray& text) {
    // The text goes in unescaped, so a stray parenthesis or backslash would alter the string. The
    // length given below covers this content alone, not the newline before "endstream": "Hi" makes
    // 33 bytes.
    const QByteArray content = "BT /F1 14 Tf 72 720 Td (" + text + ") Tj ET";
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                        " /Resources << /Font << /F1 5 0 R >> >> >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                       QByteArray());
}

namespace {

// Takes bare dictionary entries without the angle brackets, and adds the length itself so that it
// cannot drift from the content.
QByteArray streamObject(const QByteArray& dictionary, const QByteArray& content) {
    return "<< " + dictionary + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

/// Objects 1 to 5: catalog, page tree, one US Letter page drawing form 6 + `levels`, its content stream and
/// a font; then forms 6 to 6 + `levels`, each drawing the one before it ten times (`draw`), the first
/// drawing `innermost`.
QByteArray nestedFormsPdf(int levels, const QByteArray& innermost, const QByteArray& draw) {
    // The outermost form is the last object. With 3 levels the page draws form 9, which draws 8
    // ten times, and so on down to 6: 1000 draws of the innermost content. With 0 levels the page
    // draws form 6 directly.
    const QByteArray top = QByteArray::number(6 + levels);
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                              " /Resources << /XObject << /X " +
                                  top + " 0 R >> >> >>",
                              streamObject(QByteArray(), "/X Do"),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    objects.append(streamObject(form + " /Resources << /Font << /F1 5 0 R >> >>", innermost));
    for (int level = 1; level <= levels; ++level)
        objects.append(streamObject(
            form + " /Resources << /XObject << /X " + QByteArray::number(5 + level) + " 0 R >> >>", draw.repeated(10)));
    return assemblePdf(objects, QByteArray());
}

} // namespace

// The line is a 40-character phrase ten times over, so 3 levels hold 1000 × 400 = 400,000
// characters, while the file grows by just one form per level.
QByteArray textRepeatPdf(int levels) {
    // Each copy a little lower than the last, so that no reader can take the copies for one line drawn twice.
    const QByteArray line = QByteArray("Referral letter from the harbour clinic ").repeated(10);
    return nestedFormsPdf(levels, "BT /F1 1 Tf 10 700 Td (" + line + ") Tj ET", "q 1 0 0 1 0 -0.05 cm /X Do Q ");
}

QByteArray hugePagePdf(int points) {
    const QByteArray side = QByteArray::number(points);
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side + "] >>"},
                       QByteArray());
}

// Objects 1 to 4 are the catalog, page tree, content and font, so pages start at 5: three pages
// give "5 0 R 6 0 R 7 0 R". They inherit the media box and font from the tree. Lines are 12 points
// apart from a baseline of 740, so the 62nd sits at 8 and later ones fall off the page.
QByteArray manyPagesPdf(int pages, const QList<QByteArray>& lines) {
    QByteArray content = "BT /F1 10 Tf 12 TL 54 740 Td";
    for (const QByteArray& line : lines)
        content += " (" + line + ") Tj T*";
    content += " ET";
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(5 + page) + " 0 R ";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) +
                                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>",
                              streamObject(QByteArray(), content),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int page = 0; page < pages; ++page)
        objects.append("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
    return assemblePdf(objects, QByteArray());
}

// The innermost form paints the full page grey, so 4 levels cost a renderer 10,000 page fills.
QByteArray slowPagePdf(int levels) { return nestedFormsPdf(levels, "0.5 g 0 0 612 792 re f", "/X Do "); }

// Replaces an existing file, and counts a short write as failure. Empty data succeeds and leaves
// an empty file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vantrel::test
