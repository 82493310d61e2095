// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/KeyStatusLines.h"

#include "platform/CurrencyText.h"

#include <QLocale>

namespace vantrel::KeyStatusLines {

// Turns the outcome of a key test into the symbol, sentence and tone of a status row, with one
// function for each service. A missing key breaks out of the switch to the last return, which
// therefore also catches a kind outside the enumerators. Money formatting is passed in as a
// function, with this one as the default, and may yield nothing, so the caller needs a fallback.
std::optional<QString> dollarsInCurrentLocale(double dollars) {
    return formatCurrency(dollars, QStringLiteral("USD"), QLocale().name(), 2);
}

StatusLine openRouter(const ChatClient::KeyStatus& status, const MoneyFormat& money) {
    using Kind = ChatClient::KeyStatus::Kind;
    switch (status.kind) {
    case Kind::valid: {
        const QString symbol = QStringLiteral("checkmark.seal.fill");
        // A known remaining credit takes precedence over the limit.
        if (status.creditsRemaining) {
            const double remaining = *status.creditsRemaining;
            // The fallback uses the C locale and the fewest digits that keep the value, so 12.5
            // becomes "$12.5" in every locale.
            const QString amount = money(remaining).value_or(
                QLatin1Char('$') + QLocale::c().toString(remaining, 'f', QLocale::FloatingPointShortest));
            return {symbol, QStringLiteral("Key is active \u2014 %1 credit remaining.").arg(amount),
                    StatusLine::Tone::working};
        }
        // A limit without a known remainder gives no amount to show; only a key with neither is
        // called pay-as-you-go.
        if (status.limit)
            return {symbol, QStringLiteral("Key is active."), StatusLine::Tone::working};
        return {symbol, QStringLiteral("Key is active \u2014 pay-as-you-go (no preset limit)."),
                StatusLine::Tone::working};
    }
    case Kind::invalid:
        // The reason is followed directly by another sentence, so it has to bring its own full
        // stop.
        return {QStringLiteral("exclamationmark.triangle.fill"),
                QStringLiteral("Key check failed \u2014 %1 AI enhancement will not work.").arg(status.reason),
                StatusLine::Tone::failure};
    case Kind::missing:
        break;
    }
    return {QStringLiteral("key.slash"), QStringLiteral("No API key saved."), StatusLine::Tone::missing};
}

StatusLine bedrock(const ChatClient::KeyStatus& status) {
    using Kind = ChatClient::KeyStatus::Kind;
    switch (status.kind) {
    case Kind::valid:
        return {QStringLiteral("checkmark.seal"), QStringLiteral("Key is active \u2014 endpoint reachable."),
                StatusLine::Tone::working};
    case Kind::invalid:
        // Here the reason is the whole text of the row, so an empty one would leave the row
        // without words.
        return {QStringLiteral("exclamationmark.triangle"), status.reason, StatusLine::Tone::failure};
    case Kind::missing:
        break;
    }
    return {QStringLiteral("key.slash"), QStringLiteral("No Bedrock key saved."), StatusLine::Tone::missing};
}

} // namespace vantrel::KeyStatusLines
