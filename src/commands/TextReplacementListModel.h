// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <optional>

namespace vantrel {

class TextReplacementStore;

/**
 * The store's replacements as list rows, in store order: the target ("(empty target)" when empty), the terms
 * joined with " · " and the description, each on a line of its own when present; the check state is the
 * replacement's `enabled`, and setting it switches the replacement in the store (which saves).
 * Follows every change of the store. GUI thread only; the store must outlive the model.
 */
class TextReplacementListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1 };

    explicit TextReplacementListModel(TextReplacementStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The text of one row: target, then the terms and the description lines when there are any.
    static QString rowText(const QString& target, const QStringList& terms, const std::optional<QString>& description);

private:
    TextReplacementStore& m_store;
};

} // namespace vantrel
