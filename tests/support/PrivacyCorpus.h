// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"

#include <QList>
#include <QString>

namespace vantrel::test {

/// A dictation written for the tests, with every identifier in it (its gold spans). All people, numbers and
/// places are invented.
struct CorpusDictation {
    // Each gold span is a verbatim piece of this string, so an edit here needs the same edit in
    // `gold`, down to spaces, hyphens and brackets.
    QString text;
    // Listed in the order in which the spans occur in `text`. A repeated mention gets a span of
    // its own: in the fourth dictation the patient's full name and the later first name alone are
    // two entries. Mrs, Mr and Ms stay outside a name's span, while "Dr" is inside the one name
    // that has it. Addresses run on through the suburb, without the full stop.
    QList<DetectedSpan> gold;
};

/**
 * Dictations the way clinicians speak them into a note: names with and without titles, dates of birth in
 * the short and long forms, mobiles and landlines in the Australian groupings, street addresses, Medicare
 * numbers and e-mail addresses.
 */
inline QList<CorpusDictation> privacyCorpus() {
    using C = SpanCategory;
    // Fills only the category and the text; the third member stays value-initialised, so these
    // spans say what is to be found but not where. A comparison with spans that set that member
    // has to leave it out.
    const auto span = [](C category, const char* text) { return DetectedSpan{category, QString::fromUtf8(text), {}}; };
    // The entries vary the form as well as the content. The first and third hold the same ten
    // Medicare digits, once as "2953 18472 1" and once unspaced, and the last adds an eleventh
    // digit. The sixth gives a date of birth with no word announcing it. The seventh has a dose,
    // "500 mg", which is no identifier and so has no gold span: marking it would be a false find.
    return {
        {QStringLiteral(
             "Review of Mrs Delphine Arkwright, date of birth 14/02/1951, of 27 Currawong Street, Brunswick. "
             "She can be reached on 0438 112 907. Medicare 2953 18472 1."),
         {span(C::personName, "Delphine Arkwright"), span(C::dateOfBirth, "14/02/1951"),
          span(C::address, "27 Currawong Street, Brunswick"), span(C::phoneNumber, "0438 112 907"),
          span(C::medicareOrSSN, "2953 18472 1")}},
        {QStringLiteral("Thanks for seeing Tobias Wrenfield, DOB 3/7/82, who has had chest pain for two weeks. His "
                        "mobile is 0438-556-210 and his e-mail tobias.wrenfield@mailhost.com.au."),
         {span(C::personName, "Tobias Wrenfield"), span(C::dateOfBirth, "3/7/82"), span(C::phoneNumber, "0438-556-210"),
          span(C::email, "tobias.wrenfield@mailhost.com.au")}},
        {QStringLiteral("Patient Marguerite Osei-Lindqvist, born 1968-11-02, lives at 4/118 Banksia Road, Coburg "
                        "North. Home phone (03) 9555 0142. Medicare number 2953184721."),
         {span(C::personName, "Marguerite Osei-Lindqvist"), span(C::dateOfBirth, "1968-11-02"),
          span(C::address, "4/118 Banksia Road, Coburg North"), span(C::phoneNumber, "(03) 9555 0142"),
          span(C::medicareOrSSN, "2953184721")}},
        {QStringLiteral("Dr Ingrid Halvorsen referred Kenji Abernethy, date of birth 21 March 1990, for review. Kenji "
                        "prefers calls on +61 412 770 381."),
         {span(C::personName, "Dr Ingrid Halvorsen"), span(C::personName, "Kenji Abernethy"),
          span(C::dateOfBirth, "21 March 1990"), span(C::personName, "Kenji"),
          span(C::phoneNumber, "+61 412 770 381")}},
        {QStringLiteral("Seen today: Rosalind Featherstone, DOB March 5, 1947. Her daughter Clare Featherstone is on "
                        "+61 3 9555 0199 and clare.f@familymail.net. Address 9 Lyrebird Close, Eltham."),
         {span(C::personName, "Rosalind Featherstone"), span(C::dateOfBirth, "March 5, 1947"),
          span(C::personName, "Clare Featherstone"), span(C::phoneNumber, "+61 3 9555 0199"),
          span(C::email, "clare.f@familymail.net"), span(C::address, "9 Lyrebird Close, Eltham")}},
        {QStringLiteral("Mr Anselm Kowalczyk, 02/09/1939, Medicare 3104-55821-2, lives alone at 55 Sugargum Drive, "
                        "Bendigo. Landline 03 5444 8120, mobile 0407 331 245."),
         {span(C::personName, "Anselm Kowalczyk"), span(C::dateOfBirth, "02/09/1939"),
          span(C::medicareOrSSN, "3104-55821-2"), span(C::address, "55 Sugargum Drive, Bendigo"),
          span(C::phoneNumber, "03 5444 8120"), span(C::phoneNumber, "0407 331 245")}},
        {QStringLiteral("Letter for Priya Ramanathan-Cole, born 30/06/76, email priya.rc@clinicpost.org. No other "
                        "contact details were given; metformin 500 mg twice daily continues."),
         {span(C::personName, "Priya Ramanathan-Cole"), span(C::dateOfBirth, "30/06/76"),
          span(C::email, "priya.rc@clinicpost.org")}},
        {QStringLiteral("Ms Oona Blackwood of 301 Kurrajong Avenue, Ballarat East rang on 0422 908 117 about her "
                        "results. Date of birth 9 August 2001. Medicare 4120 66718 3 1."),
         {span(C::personName, "Oona Blackwood"), span(C::address, "301 Kurrajong Avenue, Ballarat East"),
          span(C::phoneNumber, "0422 908 117"), span(C::dateOfBirth, "9 August 2001"),
          span(C::medicareOrSSN, "4120 66718 3 1")}},
    };
}

} // namespace vantrel::test
