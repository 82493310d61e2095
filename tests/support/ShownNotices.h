// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"
#include "workspace/NoteNotices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel::test {

/// The line under the note, as the actions see it; its session ends with the patient's work, as the window's does.
class ShownNotices final : public NoteNotices {
public:
    explicit ShownNotices(SessionStore& session) {
        session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, &m_context, [this] {
            ++m_session;
            dismiss();
        });
    }

    std::optional<QString> text; ///< none: nothing shown
    QString stepLabel;
    std::optional<Lasts> lasts;
    int raised = 0;

    void say(const QString& shown) override { offer(shown, {}, nullptr, Lasts::briefly); }
    void offer(const QString& shown, const QString& label, std::function<void()> step, Lasts kind) override {
        ++raised;
        text = shown;
        stepLabel = label;
        m_step = std::move(step);
        lasts = kind;
    }
    quint64 session() const override { return m_session; }

    /// The clinician presses the offered step: it goes with the notice.
    void pressStep() {
        std::function<void()> step = std::exchange(m_step, nullptr);
        dismiss();
        if (step)
            step();
    }

private:
    void dismiss() {
        text.reset();
        m_step = nullptr;
    }

    QObject m_context;
    std::function<void()> m_step;
    quint64 m_session = 0;
};

} // namespace vantrel::test
