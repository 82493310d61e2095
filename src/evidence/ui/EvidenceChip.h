// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedIntent.h"
#include "records/EvidenceSearchState.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace vantrel {

class BusySpinner;

/**
 * The chip of one literature-review request: the action's symbol (a spinner while its search runs), its
 * label with the number of papers found, and a dismiss button. It shows the state it is given and reports
 * taps; the row that holds it decides what a tap does.
 */
class EvidenceChip : public QWidget {
    Q_OBJECT

public:
    EvidenceChip(const DetectedIntent& intent, const QString& label, const QString& icon, QWidget* parent = nullptr);

    const DetectedIntent& intent() const { return m_intent; }
    /// Shows `state`: the spinner and a disabled main button while searching, the count of papers found.
    void setState(const std::optional<EvidenceSearchState>& state);
    const std::optional<EvidenceSearchState>& state() const { return m_state; }

    QToolButton* mainButton() const { return m_main; }
    QToolButton* dismissButton() const { return m_dismiss; }
    BusySpinner* spinner() const { return m_spinner; }
    QString labelText() const;

Q_SIGNALS:
    /// The main button was pressed while the chip showed `state`.
    void tapped(const std::optional<vantrel::EvidenceSearchState>& state);
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DetectedIntent m_intent;
    QString m_label;
    std::optional<EvidenceSearchState> m_state;
    QToolButton* m_main;
    QToolButton* m_dismiss;
    BusySpinner* m_spinner;
};

} // namespace vantrel
