// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "records/EvidencePaper.h"
#include "records/Snippet.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace vantrel {

class SessionStore;

/**
 * The rules of the session's context cart: the reference snippets (pasted text, a file's pages, an evidence
 * search's citations) that go with the transcript to the model, at most `cartSnippetLimit` of them and within a
 * character budget. Pasted and imported text is cleaned before it is stored; a cleaned snippet can be switched to
 * its original and back; every change is logged.
 *
 * The cart itself is the session's `contextCart` list, so every view follows it there. This class writes the
 * session only through setContextCart, removeContextSnippet, setContextCartMaxCharacters and logDebugEvent, and a
 * reset also clears the recipient (SessionStore::clearRecipient). Characters are grapheme clusters throughout.
 *
 * Use from the GUI thread, except the static functions, which are pure and safe on any thread.
 */
class ContextCart {
public:
    static constexpr int cartSnippetLimit = 5;

    /// Outcome of adding pasted text to the context cart.
    struct SnippetAddResult {
        enum class Kind { added, exceedsLimit, cartFull, empty };
        Kind kind = Kind::empty;
        qint64 removedCharacters = 0; ///< added: characters the clean-up removed
        bool operator==(const SnippetAddResult&) const = default;
    };

    /// Outcome of adding a file's text to the context cart.
    struct FileSnippetAddResult {
        enum class Kind { added, clipped, atCharacterLimit, cartFull, nothingToAdd };
        Kind kind = Kind::nothingToAdd;
        qint64 keptCharacters = 0;    ///< clipped: characters in the snippet
        qint64 droppedCharacters = 0; ///< clipped: characters cut off its end
        qint64 removedCharacters = 0; ///< added, clipped: characters the clean-up removed
        bool operator==(const FileSnippetAddResult&) const = default;
    };

    /// Outcome of adding an evidence search's citations to the context cart.
    struct EvidenceSnippetAddResult {
        enum class Kind { added, clipped, atCharacterLimit, cartFull, nothingToAdd };
        Kind kind = Kind::nothingToAdd;
        qint64 keptCharacters = 0;    ///< clipped: characters in the snippet
        qint64 droppedCharacters = 0; ///< clipped: characters cut off its end
        bool operator==(const EvidenceSnippetAddResult&) const = default;
    };

    /// A file's pages joined and cleaned for addPreparedFileSnippet().
    struct FileText {
        QString joined;                ///< the pages joined with blank lines, trimmed
        QString cleaned;               ///< the clean-up of the pages joined with form feeds, trimmed
        QMap<QString, qint64> removed; ///< lines the clean-up removed, per category
        qint64 joinedLength = 0;       ///< grapheme clusters of `joined`
        qint64 cleanedLength = 0;      ///< grapheme clusters of `cleaned`
    };

    /// What addSnippet() would store of a pasted text, counted.
    struct DraftCount {
        qint64 cleaned = 0; ///< characters of the snippet's body
        qint64 removed = 0; ///< characters the clean-up removes, as addSnippet() reports them
        bool operator==(const DraftCount&) const = default;
    };

    /// The source of the character budget; the built-in one (empty) gives SessionStore::defaultCartCharacterLimit.
    using LimitResolver = std::function<int()>;

    /// `session` and `clock` must outlive the cart; `clock` stamps the snippets.
    explicit ContextCart(SessionStore& session, const Clock& clock = Clock::system(), LimitResolver limit = {});

    SessionStore& session() const { return m_session; }

    /// Characters of every snippet's body, enabled or not.
    qint64 contextCartTotalCharacters() const;
    /// Refreshes the session's contextCartMaxCharacters from the resolver and returns it.
    int resolveContextCartLimit();

    SnippetAddResult addSnippet(const QString& text);
    /// The counts addSnippet() works with for `text`, so that a preview shows what an add stores.
    static DraftCount countDraft(const QString& text);

    /// Cleans a long file off the GUI thread, before addPreparedFileSnippet().
    static FileText prepareFileText(const QStringList& pages);
    FileSnippetAddResult addPreparedFileSnippet(const FileText& text, const QString& fileName);
    FileSnippetAddResult addFileSnippet(const QStringList& pages, const QString& fileName) {
        return addPreparedFileSnippet(prepareFileText(pages), fileName);
    }
    EvidenceSnippetAddResult addEvidenceSnippet(const QList<EvidencePaper>& papers, const QString& question);
    /// Switches a cleaned snippet to its original or back; false when refused (nothing changes then).
    bool switchSnippetText(const QUuid& snippetId, bool showOriginal);
    /// Removes the snippet and logs it; the cart's observers hear of it even when no snippet had that id.
    void removeSnippet(const QUuid& snippetId);
    /// Clears the recipient; empties a non-empty cart.
    void resetContextCart();

private:
    void appendSnippet(Snippet snippet);

    SessionStore& m_session;
    const Clock& m_clock;
    LimitResolver m_limit;
};

} // namespace vantrel
