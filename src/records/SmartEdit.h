// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DeterministicRule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// Whether a smart edit works through the prompt, through its rule, or both.
enum class SmartEditTier { directive, deterministic, both };

inline constexpr SmartEditTier allSmartEditTiers[] = {SmartEditTier::directive, SmartEditTier::deterministic,
                                                      SmartEditTier::both};

QString rawValue(SmartEditTier tier);
/// Exact match of a raw text, letter case included; nothing for any other text.
std::optional<SmartEditTier> smartEditTierFromRawValue(const QString& raw);

/// Which notes a smart edit applies to: every note, or only those made with one prompt preset.
struct SmartEditScope {
    std::optional<QString> promptId; ///< absent: global

    static SmartEditScope global() { return {}; }
    static SmartEditScope prompt(QString id) { return {std::move(id)}; }
    bool isGlobal() const { return !promptId.has_value(); }

    bool operator==(const SmartEditScope&) const = default;
};

struct SmartEditStats {
    qint64 appliedCount = 0;
    qint64 revertedCount = 0;
    std::optional<QDateTime> lastAppliedAt;

    bool operator==(const SmartEditStats&) const = default;
};

/// One capture a smart edit was made from.
struct SmartEditExample {
    QUuid id;
    QString before;
    QString after;
    QDateTime capturedAt;

    bool operator==(const SmartEditExample&) const = default;
};

/// One saved correction, made again on every later note in its scope.
struct SmartEdit {
    QUuid id;
    QString name;
    SmartEditScope scope;
    SmartEditTier tier = SmartEditTier::deterministic;
    std::optional<QString> directiveText;  ///< read only for tiers directive and both
    std::optional<DeterministicRule> rule; ///< read only for tiers deterministic and both
    QList<SmartEditExample> examples;
    bool isEnabled = true;
    qint64 position = 0; ///< place in the running order of rules
    SmartEditStats stats;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const SmartEdit&) const = default;

    /// The instruction this edit adds to the prompt: enabled, not rule-only, and a directive that is not blank.
    std::optional<QString> activeDirective() const;
    /// Whether the edit may be saved: a name, a directive where the tier uses one, a rule where it runs one.
    bool isValid() const;
};

/// Enabled, with a rule, and a tier that runs it.
bool isRuleBearing(const SmartEdit& edit);

size_t qHash(const SmartEdit& edit, size_t seed = 0);

} // namespace vantrel
