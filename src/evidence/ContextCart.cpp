// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ContextCart.h"

#include "core/Graphemes.h"
#include "evidence/ContextCleanup.h"
#include "session/SessionStore.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vantrel {

namespace {

using LogVisibility = SessionStore::LogVisibility;

/// ", removed a×1, b×2" over the categories with a count above 0, in key order; empty when none.
QString removalSummary(const QMap<QString, qint64>& removed) {
    QStringList parts;
    for (auto it = removed.cbegin(); it != removed.cend(); ++it) { // QMap iterates in ascending key order
        if (it.value() > 0)
            parts.append(it.key() + QStringLiteral("×") + QString::number(it.value()));
    }
    return parts.isEmpty() ? QString() : QStringLiteral(", removed ") + parts.join(QStringLiteral(", "));
}

// Three snippets give "3/5" for the log.
QString cartCount(qsizetype snippets) {
    return QString::number(snippets) + QLatin1Char('/') + QString::number(ContextCart::cartSnippetLimit);
}

/// A snippet's text cut to `room` grapheme clusters (room at least 1).
struct FittedText {
    QString body;
    qint64 kept = 0;
    qint64 dropped = 0;
};

// With a room of 100, a text of 120 clusters keeps its first 100 and drops 20. A text that fits
// comes back whole with 0 dropped, so the callers test `dropped > 0` to tell whether it was cut.
FittedText fitToRoom(const QString& text, qint64 room) {
    const qint64 length = graphemes::count(text);
    const qint64 dropped = std::max<qint64>(0, length - room);
    return {dropped > 0 ? graphemes::prefix(text, room) : text, length - dropped, dropped};
}

/// A paste as an add stores it: the trimmed text, cleaned and trimmed again, with both lengths.
struct CleanedPaste {
    QString trimmed;
    QString cleaned;
    QMap<QString, qint64> removed;
    qint64 trimmedLength = 0;
    qint64 cleanedLength = 0;
};

// Expects text that is already trimmed. Both addSnippet() and countDraft() go through here, which
// keeps the preview's counts equal to those of an add.
CleanedPaste cleanPaste(const QString& trimmed) {
    const ContextCleanup::Result cleanup = ContextCleanup::clean(trimmed);
    CleanedPaste paste{trimmed, cleanup.text.trimmed(), cleanup.removed};
    paste.trimmedLength = graphemes::count(paste.trimmed);
    paste.cleanedLength = graphemes::count(paste.cleaned);
    return paste;
}

qint64 removedCharacters(const CleanedPaste& paste) {
    // Held at 0, so a cleaned text longer than its original cannot give a negative count.
    return std::max<qint64>(0, paste.trimmedLength - paste.cleanedLength);
}

} // namespace

ContextCart::ContextCart(SessionStore& session, const Clock& clock, LimitResolver limit)
    : m_session(session), m_clock(clock), m_limit(std::move(limit)) {}

// No running total is kept: each call counts all the bodies again, which costs a pass over the
// cart but cannot give a stale sum.
qint64 ContextCart::contextCartTotalCharacters() const {
    qint64 total = 0;
    for (const Snippet& snippet : m_session.contextCart())
        total += graphemes::count(snippet.body);
    return total;
}

// The adds and the switch call this before they measure the room left, so the maximum held by the
// session is the one the decision was made with.
int ContextCart::resolveContextCartLimit() {
    const int limit = m_limit ? m_limit() : SessionStore::defaultCartCharacterLimit;
    m_session.setContextCartMaxCharacters(limit);
    return limit;
}

// Checks neither the snippet limit nor the budget: the caller must have done so. The id, both
// times, the enabled flag and the sort order are set here over whatever the caller filled in.
void ContextCart::appendSnippet(Snippet snippet) {
    const QDateTime now = m_clock.now();
    QList<Snippet> cart = m_session.contextCart();
    snippet.id = QUuid::createUuid();
    snippet.createdAt = now;
    snippet.updatedAt = now;
    snippet.enabled = true;
    // Taken before the append, so the third snippet gets 2.
    snippet.sortOrder = cart.size();
    cart.append(std::move(snippet));
    m_session.setContextCart(cart);
}

// Neither the snippet limit nor the budget is looked at: these are the counts an add would have if
// it were accepted.
ContextCart::DraftCount ContextCart::countDraft(const QString& text) {
    const CleanedPaste paste = cleanPaste(text.trimmed());
    return {paste.cleanedLength, removedCharacters(paste)};
}

// A paste goes in whole or not at all, unlike a file or citations, which are clipped to the room
// left. With a limit of 1000 and 900 used, a cleaned paste of 100 is added and one of 101 is
// refused.
ContextCart::SnippetAddResult ContextCart::addSnippet(const QString& text) {
    using Kind = SnippetAddResult::Kind;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {Kind::empty};
    if (m_session.contextCart().size() >= cartSnippetLimit)
        return {Kind::cartFull};
    const int limit = resolveContextCartLimit();
    const CleanedPaste paste = cleanPaste(trimmed);
    // Text can be lost entirely to the clean-up: a paste of just "Page 1 of 2" ends here.
    if (paste.cleaned.isEmpty())
        return {Kind::empty};
    if (contextCartTotalCharacters() + paste.cleanedLength > limit)
        return {Kind::exceedsLimit};

    Snippet snippet;
    snippet.body = paste.cleaned;
    snippet.source = SnippetSource::pasted;
    // The record is kept only when the clean-up changed something; without one,
    // switchSnippetText() refuses the snippet.
    if (paste.cleaned != trimmed)
        snippet.cleanup = SnippetCleanup{trimmed, paste.cleaned};
    appendSnippet(std::move(snippet));
    // Logged after the append, so the cart count includes the new snippet.
    m_session.logDebugEvent(QStringLiteral("Context cart: added snippet (%1 → %2 chars%3, %4)")
                                .arg(paste.trimmedLength)
                                .arg(paste.cleanedLength)
                                .arg(removalSummary(paste.removed), cartCount(m_session.contextCart().size())));
    return {Kind::added, removedCharacters(paste)};
}

ContextCart::FileText ContextCart::prepareFileText(const QStringList& pages) {
    FileText text;
    text.joined = pages.join(QStringLiteral("\n\n")).trimmed();
    if (text.joined.isEmpty())
        return text;
    // Joined a second time, now with form feeds, because the clean-up splits pages at them; it
    // needs the page bounds to find edge lines and running headers. The blank-line join above
    // would look like a single page.
    const ContextCleanup::Result cleanup = ContextCleanup::clean(pages.join(QChar(0x000C)));
    text.cleaned = cleanup.text.trimmed();
    text.removed = cleanup.removed;
    text.joinedLength = graphemes::count(text.joined);
    text.cleanedLength = graphemes::count(text.cleaned);
    return text;
}

// Text longer than the room left is clipped, not refused; only a room below 1 turns the file away.
ContextCart::FileSnippetAddResult ContextCart::addPreparedFileSnippet(const FileText& file, const QString& fileName) {
    using Kind = FileSnippetAddResult::Kind;
    if (file.joined.isEmpty())
        return {Kind::nothingToAdd};
    if (m_session.contextCart().size() >= cartSnippetLimit)
        return {Kind::cartFull};
    const int limit = resolveContextCartLimit();
    qint64 removedLines = 0;
    for (qint64 lines : file.removed)
        removedLines += lines;

    const qint64 joinedLength = file.joinedLength;
    QString text = file.joined;
    std::optional<SnippetCleanup> record;
    qint64 removedCharacters = 0;
    // Decided by the counted lines alone. When the clean-up only narrowed gaps or took out inline
    // page markers, which it does not count, the joined text is stored as it is and has no record
    // to switch to.
    if (removedLines > 0) {
        text = file.cleaned;
        if (text.isEmpty())
            return {Kind::nothingToAdd};
        removedCharacters = std::max<qint64>(0, joinedLength - file.cleanedLength);
        // Holds the full cleaned text, not the clipped body, so a later switch can fit it to the
        // room there is then.
        record = SnippetCleanup{file.joined, text};
    }
    // Negative when the resolver now gives a limit below what the cart already holds. Stopping
    // below 1 also meets the precondition of fitToRoom().
    const qint64 room = limit - contextCartTotalCharacters();
    if (room < 1)
        return {Kind::atCharacterLimit};
    const FittedText fitted = fitToRoom(text, room);

    Snippet snippet;
    snippet.title = fileName;
    snippet.body = fitted.body;
    snippet.source = SnippetSource::pdf;
    snippet.truncated = fitted.dropped > 0;
    snippet.cleanup = record;
    appendSnippet(std::move(snippet));
    // The file name may name the patient: in-app log only.
    // Every marker is filled in one pass: a file name holding "%3" must not take the next value.
    m_session.logDebugEvent(QStringLiteral("Context cart: added file \"%1\" (%2 → %3 chars%4, %5 kept%6, %7)")
                                .arg(fileName, QString::number(joinedLength),
                                     QString::number(fitted.kept + fitted.dropped), removalSummary(file.removed),
                                     QString::number(fitted.kept),
                                     fitted.dropped > 0 ? QStringLiteral(", truncated") : QString(),
                                     cartCount(m_session.contextCart().size())),
                            LogVisibility::inAppOnly);
    if (fitted.dropped > 0)
        return {Kind::clipped, fitted.kept, fitted.dropped, removedCharacters};
    return {Kind::added, 0, 0, removedCharacters};
}

// The citations are numbered from 1 under the question and stored without clean-up, so the snippet
// has no record and cannot be switched. A cut takes the end of the text, so the last papers go
// first.
ContextCart::EvidenceSnippetAddResult ContextCart::addEvidenceSnippet(const QList<EvidencePaper>& papers,
                                                                      const QString& question) {
    using Kind = EvidenceSnippetAddResult::Kind;
    if (papers.isEmpty())
        return {Kind::nothingToAdd};
    QStringList lines;
    for (qsizetype i = 0; i < papers.size(); ++i)
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + papers.at(i).citation());
    const QString text =
        QStringLiteral("Evidence for: ") + question + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    if (m_session.contextCart().size() >= cartSnippetLimit)
        return {Kind::cartFull};
    const qint64 room = resolveContextCartLimit() - contextCartTotalCharacters();
    if (room < 1)
        return {Kind::atCharacterLimit};
    const FittedText fitted = fitToRoom(text, room);

    Snippet snippet;
    snippet.title = QStringLiteral("Evidence: ") + question;
    snippet.body = fitted.body;
    snippet.source = SnippetSource::evidence;
    snippet.truncated = fitted.dropped > 0;
    appendSnippet(std::move(snippet));
    // The number is that of the papers passed in, including those a cut took out of the body.
    m_session.logDebugEvent(QStringLiteral("Context cart: added %1 citation(s)%2 (%3)")
                                .arg(papers.size())
                                .arg(fitted.dropped > 0 ? QStringLiteral(" (truncated)") : QString(),
                                     cartCount(m_session.contextCart().size())));
    if (fitted.dropped > 0)
        return {Kind::clipped, fitted.kept, fitted.dropped};
    return {Kind::added};
}

// Each refusal returns before setContextCart(), so the snippet list stays as it was.
bool ContextCart::switchSnippetText(const QUuid& snippetId, bool showOriginal) {
    QList<Snippet> cart = m_session.contextCart();
    const auto found =
        std::find_if(cart.cbegin(), cart.cend(), [&](const Snippet& snippet) { return snippet.id == snippetId; });
    if (found == cart.cend() || !found->cleanup)
        return false;
    // The position is used from here on, not the iterator: the non-const cart[index] below may
    // detach the shared list, which invalidates iterators.
    const qsizetype index = found - cart.cbegin();
    const int limit = resolveContextCartLimit();
    const Snippet& current = cart.at(index);
    // The new text takes the place of the current body, so that body does not count against it.
    // With a limit of 1000, a total of 900 and a current body of 300, the others hold 600 and the
    // room is 400.
    const qint64 others = contextCartTotalCharacters() - graphemes::count(current.body);
    const SnippetCleanup texts = *current.cleanup;

    QString body;
    bool truncated = false;
    if (showOriginal) {
        // The original is never cut: a switch that does not fit is refused.
        if (others + graphemes::count(texts.original) > limit)
            return false;
        body = texts.original;
    } else {
        const qint64 room = limit - others;
        if (room < 1)
            return false;
        // Cut afresh from the record, so a body that was clipped before can grow again once other
        // snippets have gone.
        const FittedText fitted = fitToRoom(texts.cleaned, room);
        truncated = fitted.dropped > 0;
        body = fitted.body;
    }
    // The cleanup record stays in the snippet, which lets it be switched again.
    Snippet& snippet = cart[index];
    snippet.body = body;
    snippet.truncated = truncated;
    snippet.updatedAt = m_clock.now();
    m_session.setContextCart(cart);
    m_session.logDebugEvent(QStringLiteral("Context cart: switched snippet to %1 (%2 chars)")
                                .arg(showOriginal ? QStringLiteral("original") : QStringLiteral("cleaned"))
                                .arg(graphemes::count(body)));
    return true;
}

void ContextCart::removeSnippet(const QUuid& snippetId) {
    m_session.removeContextSnippet(snippetId);
    m_session.logDebugEvent(QStringLiteral("Context cart: removed snippet"));
}

void ContextCart::resetContextCart() {
    m_session.clearRecipient();
    // The recipient is cleared by now in either case; an empty cart is neither written again nor
    // logged.
    if (m_session.contextCart().isEmpty())
        return;
    m_session.setContextCart({});
    m_session.logDebugEvent(QStringLiteral("Context cart: reset"));
}

} // namespace vantrel
