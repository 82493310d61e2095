// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/ModelPrepState.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vantrel {

/**
 * The banner of one model's preparation: while preparing, its label, "First run only", Stop and a progress
 * bar (moving while the share is unknown, else the share clamped to 0…1); when failed, the title, the
 * message and Retry. Hidden while idle or ready.
 */
class ModelBanner : public QFrame {
    Q_OBJECT

public:
    ModelBanner(const QString& failureTitle, QWidget* parent = nullptr);

    void setState(const ModelPrepState& state);

    QProgressBar* progressBar() const { return m_progress; }
    QLabel* label() const { return m_label; }
    QLabel* message() const { return m_message; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void stopRequested();
    void retryRequested();

private:
    QStackedWidget* m_pages;
    QLabel* m_label;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QLabel* m_message;
    QPushButton* m_retry;
};

} // namespace vantrel
