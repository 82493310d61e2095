// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SmartEdit.h"

#include "records/SmartEditCoding.h"

#include <QJsonDocument>

namespace vantrel {

namespace {

// Decides which parts of a smart edit take effect, the directive text, the rule or both, and maps
// tiers to their stored words. The tier governs activeDirective(), isValid() and isRuleBearing():
// `both` counts on either side.
bool usesDirective(SmartEditTier tier) { return tier == SmartEditTier::directive || tier == SmartEditTier::both; }

} // namespace

QString rawValue(SmartEditTier tier) {
    switch (tier) {
    case SmartEditTier::directive:
        return QStringLiteral("directive");
    case SmartEditTier::deterministic:
        return QStringLiteral("deterministic");
    case SmartEditTier::both:
        return QStringLiteral("both");
    }
    Q_UNREACHABLE();
    return {};
}

// Searches through rawValue(), so the words are spelled in one place only. The match is exact, and
// an unknown word gives nothing.
std::optional<SmartEditTier> smartEditTierFromRawValue(const QString& raw) {
    for (SmartEditTier tier : allSmartEditTiers)
        if (rawValue(tier) == raw)
            return tier;
    return std::nullopt;
}

// Gives the trimmed directive only when the edit is enabled, its tier uses one and the text is not
// blank.
std::optional<QString> SmartEdit::activeDirective() const {
    if (!isEnabled || !usesDirective(tier) || !directiveText)
        return std::nullopt;
    const QString text = directiveText->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Ignores `isEnabled`, so a disabled edit can still be valid. With `both`, a directive alone is
// not enough: the rule is required too.
bool SmartEdit::isValid() const {
    if (name.trimmed().isEmpty())
        return false;
    if (usesDirective(tier)) {
        if (!directiveText || directiveText->trimmed().isEmpty())
            return false;
        if (tier == SmartEditTier::directive)
            return true;
    }
    return rule.has_value();
}

bool isRuleBearing(const SmartEdit& edit) {
    return edit.isEnabled && edit.rule && edit.tier != SmartEditTier::directive;
}

size_t qHash(const SmartEdit& edit, size_t seed) {
    // The stored form drops sub-second parts of dates, so hash the id and the exact dates on top of it.
    seed = ::qHash(QJsonDocument(smartedit::encode(edit)).toJson(QJsonDocument::Compact), seed);
    return qHashMulti(seed, edit.createdAt.toMSecsSinceEpoch(), edit.updatedAt.toMSecsSinceEpoch());
}

} // namespace vantrel
