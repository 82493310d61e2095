// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"
#include "records/SmartEdit.h"
#include "smartedits/SmartEditCaptureDraft.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vantrel {

class SessionStore;
class SmartEditStore;

/**
 * The road from a passage selected in a note to a saved smart edit: the pending capture the save sheet is
 * shown for, then the save itself, which adds the edit to the store and, with "Apply to this note now",
 * rewrites the version the passage came from in place and updates its receipt. A passage that is not in
 * its version as that version first appeared is the clinician's own wording, and the draft says so.
 *
 * A save ends only when the store reports the write: then the edit is logged as saved, applied and the
 * capture closed. A write that fails takes the edit out of the store again and keeps the capture open with
 * the reason (saveFailed), so nothing is reported saved that is not. Log lines that name the edit quote the
 * note and stay in the in-app log.
 *
 * GUI thread only; the session must outlive the capture.
 */
class SmartEditCapture : public QObject {
    Q_OBJECT

public:
    using PromptLibrary = std::function<QList<PromptPreset>()>;

    SmartEditCapture(SessionStore& session, SmartEditStore& store, PromptLibrary promptLibrary,
                     QObject* parent = nullptr);

    /// Makes a new pending capture of `selection` from the version `versionId` whose body is `body`,
    /// replacing any other; a blank selection changes nothing.
    void begin(const QString& selection, const QUuid& versionId, const QString& body);
    const std::optional<SmartEditCaptureDraft>& pending() const { return m_pending; }
    bool isSaving() const { return m_saving.has_value(); }

    /// Drops the pending capture; nothing of it is kept. Refused while its save runs.
    void cancel();
    /// Saves `edit` for the pending capture; refused without one or while a save runs.
    void save(const SmartEdit& edit, bool applyNow);

Q_SIGNALS:
    /// A capture began, or the pending one ended (saved or cancelled).
    void pendingChanged();
    /// The pending capture's save did not reach the disk; the capture stays open.
    void saveFailed(const QString& reason);

private:
    struct Saving {
        QUuid editId;
        bool applyNow;
        std::optional<QUuid> versionId;
        QMetaObject::Connection reports;
    };

    /// Keeps the body each version had when it first appeared, before the clinician edited it.
    void rememberProducedBodies();
    void saveFinished(const std::optional<QString>& failure);
    /// Applies the stored edit to the captured version; true when the note changed.
    bool applyToNote(const SmartEdit& edit, const QUuid& versionId);

    SessionStore& m_session;
    QPointer<SmartEditStore> m_store;
    PromptLibrary m_promptLibrary;
    QHash<QUuid, QString> m_producedBodies; ///< per version id, its text as its producer wrote it
    std::optional<SmartEditCaptureDraft> m_pending;
    std::optional<Saving> m_saving;
};

} // namespace vantrel
