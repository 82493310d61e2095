// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/DetectedCorrespondence.h"
#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"
#include "records/ClinicianProfile.h"
#include "records/IntentPlan.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class CloudBoundText;
class SessionStore;
class Settings;
class TaggerModel;

/**
 * Reads a document that went into the context cart, usually a referral letter, for whom the reply goes to,
 * the patient and the copies, and proposes them in the session.
 *
 * A run goes where the session's intent plan says: the local model when it is on disk, else the Bedrock
 * proxy for the cloud back ends; otherwise it is skipped with a log line, as it is for a profile without a
 * name. The model sees only the letter's excerpt (priorLetterExcerpt); in the cloud it goes through
 * CloudBoundText, so with redaction on the excerpt is redacted, the reply restored and then read against
 * the original excerpt, and a run whose on-device check cannot run is skipped rather than sent.
 *
 * A result replaces the session's patient and copy list and, when it names a referrer, proposes that
 * referrer; a result without a referrer leaves a confirmed recipient's patient and copies alone, so a
 * confirmed letter never pairs with another document's patient. Lines naming people stay in the in-app log.
 *
 * GUI thread; the pre-pass and the restore of the reply run on a worker, and a run cancelled meanwhile never
 * writes. Every dependency must outlive the detection.
 */
class RecipientDetection : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        SessionStore* session = nullptr;
        /// The clinician profile as it stands now.
        std::function<ClinicianProfile()> profile;
        const CloudBoundText* cloudText = nullptr;
        /// Where the Bedrock proxy client reads its endpoint.
        Settings* settings = nullptr;
        /// Reads "bedrock-api-key".
        SecretLookup secrets;
        /// The local utility model.
        TaggerModel* localModel = nullptr;
    };

    explicit RecipientDetection(Dependencies dependencies, QObject* parent = nullptr);
    ~RecipientDetection() override;

    /**
     * Starts reading `documentText`, cancelling a detection still running, and keeps the run as the session's
     * recipient task (which clearing the recipient cancels). Returns that task; an empty one when the run
     * was skipped at once (no profile name, or no plan that can run).
     */
    Task start(const QString& documentText);

    /// What the skip line says of `plan`: its kind, and for an unavailable plan the reason.
    static QString planDescription(const IntentPlan& plan);

private:
    struct Run;
    void askCloud(const std::shared_ptr<Run>& run);
    void askLocalModel(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, const Result<QString>& reply);
    void apply(const DetectedCorrespondence& found);
    void end(const std::shared_ptr<Run>& run);
    /// Whether `run` is still the session's recipient task (not replaced by a newer run, nor cleared).
    bool isCurrent(const std::shared_ptr<Run>& run) const;

    Dependencies m_deps;
};

} // namespace vantrel
