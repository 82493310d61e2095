// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

namespace vantrel {

/**
 * Stands in for content that is not there (an empty list, a search without results): a large symbol, a
 * title and a description, centred with space above and below. Every text is plain.
 */
class ContentPlaceholder : public QWidget {
    Q_OBJECT

public:
    ContentPlaceholder(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setTitle(const QString& title);
    void setDescription(const QString& description);

private:
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace vantrel
