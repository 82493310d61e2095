// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smartedits/SmartEditStore.h"
#include "support/HistoryKeyFixture.h"

#include <QTest>
#include <QUuid>

#include <memory>

namespace vantrel::test {

/// A deterministic edit that puts `to` wherever `from` stands.
inline SmartEdit replacingEdit(const QString& name, const QString& from, const QString& to,
                               SmartEditScope scope = SmartEditScope::global()) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.scope = std::move(scope);
    edit.tier = SmartEditTier::deterministic;
    edit.rule = DeterministicRule{smartedit::LiteralMatcher{from}, smartedit::ReplaceAction{to}, std::nullopt};
    return edit;
}

/// A deterministic edit that drops every line holding its own name.
inline SmartEdit lineDeletingEdit(const QString& name, SmartEditScope scope = SmartEditScope::global()) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.scope = std::move(scope);
    edit.tier = SmartEditTier::deterministic;
    edit.rule = DeterministicRule{smartedit::LiteralMatcher{name}, smartedit::DeleteLineAction{}, std::nullopt};
    return edit;
}

/// An edit the model is asked to follow in words.
inline SmartEdit directiveEdit(const QString& name, const QString& directive) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.tier = SmartEditTier::directive;
    edit.directiveText = directive;
    return edit;
}

/**
 * The real smart-edit store, sealed under a keyring key of its own. The store is opened (and reopened) over
 * what the key's folder holds, so a test can write that file first or check what a fresh store reads back.
 */
struct SealedSmartEditStore {
    HistoryKeyFixture key;
    std::unique_ptr<SmartEditStore> store;

    ~SealedSmartEditStore() {
        if (store)
            store->finishSaving();
    }

    /// Starts reading the store, for a test that watches it while it loads.
    void beginOpening(const Clock& clock = Clock::system()) {
        store = std::make_unique<SmartEditStore>(key.crypto(), clock);
        store->load();
    }
    /// False when loading did not finish in time.
    [[nodiscard]] bool open(const Clock& clock = Clock::system()) {
        beginOpening(clock);
        return QTest::qWaitFor([this] { return !store->isLoading(); }, 60000);
    }

    /// The store's copy of an edit as it stands now; an empty edit when there is none.
    SmartEdit stored(const QUuid& id) const { return store->item(id).value_or(SmartEdit{}); }
    SmartEdit stored(const QString& name) const {
        for (const SmartEdit& edit : store->items())
            if (edit.name == name)
                return edit;
        return {};
    }
};

} // namespace vantrel::test
