// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

#include <optional>

namespace vantrel {

class ElidedLabel;

/**
 * The Workbench's notice while a PDF is read into the context cart: a spinner, the import's status as plain text
 * (a long file name cut in its middle, keeping its start and the page count) and Stop. Shown while there is a status.
 */
class PdfImportBanner : public QFrame {
    Q_OBJECT

public:
    explicit PdfImportBanner(QWidget* parent = nullptr);

    /// Shows `status`, or hides the banner without one.
    void setStatus(const std::optional<QString>& status);

Q_SIGNALS:
    void stopRequested();

private:
    ElidedLabel* m_status;
};

} // namespace vantrel
