// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace vantrel {

struct NumberAt {
    qsizetype start = 0;
    QString text;
};

/**
 * The Medicare card numbers of `text` in any grouping: ten digits (eleven with the issue number) in at most
 * four groups split by one space, dot or hyphen each ("2123.45670.1", "21 2345 6701", "2123456701 2"), whose
 * first digit is 2 to 6 and whose ninth digit is the card's check digit. The check is what tells a card number
 * from a run of other numbers. In text order.
 */
QList<NumberAt> medicareNumbers(const QString& text);

/// Whether the ten or eleven `digits` are a Medicare card number: first digit 2 to 6, the ninth the check digit.
bool isMedicareNumber(const QString& digits);

} // namespace vantrel
