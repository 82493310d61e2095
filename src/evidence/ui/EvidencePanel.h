// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedIntent.h"
#include "records/EvidenceSearchState.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class ContextCart;
class SessionStore;

/**
 * The literature evidence of one literature-review request: the research question, the search button, and
 * the request's search as the session keeps it (none yet, searching, failed, or the papers found). Ticked
 * papers go into the context cart as one evidence snippet, or as a References section onto the selected
 * note version. Papers are told apart by their place in the list, never by the number the service printed.
 *
 * The panel does not search: its button hands the trimmed question to `onSearch`. Its ticks, open abstracts
 * and feedback live as long as the panel. GUI thread.
 */
class EvidencePanel : public QWidget {
    Q_OBJECT

public:
    /// Its fixed width, in pixels.
    static constexpr int panelWidth = 480;

    using SearchAction = std::function<void(const QString& question)>;

    /// Shows the search of `cart`'s session; `serviceHost` is named in the search button's help as where the
    /// question goes.
    EvidencePanel(const DetectedIntent& intent, ContextCart& cart, SearchAction onSearch, const QString& serviceHost,
                  QWidget* parent = nullptr);

    QPlainTextEdit* questionField() const { return m_question; }
    QToolButton* searchButton() const { return m_search; }
    /// The text of the state area: the hint, the progress line, the failure or the raw answer.
    QString stateText() const;
    QLabel* headerLabel() const { return m_header; }
    /// The rows of the listed papers, in list order.
    QList<QWidget*> paperRows() const { return m_rows; }
    QPushButton* addToCartButton() const { return m_addToCart; }
    QPushButton* insertReferencesButton() const { return m_insertReferences; }
    QLabel* selectedCountLabel() const { return m_selectedCount; }
    /// None while no action has reported anything.
    std::optional<QString> feedback() const;
    /// Whether the action section (the cart and references buttons) is shown.
    bool showsActions() const;

Q_SIGNALS:
    /// A failure that sends the clinician to a Settings tab, and its button was pressed.
    void settingsTabRequested(const QString& tab);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<EvidenceSearchState> state() const;
    QList<EvidencePaper> selectedPapers() const;
    void questionChanged();
    void render();
    void renderResults(const EvidenceSearchResult& result);
    /// The search button follows the question, the cart and references buttons the ticks and the note.
    void refreshSearchButton();
    void countSelection();
    void refreshSelectionActions();
    void setFeedback(const std::optional<QString>& text);
    void search();
    void addToCart();
    void insertReferences();

    DetectedIntent m_intent;
    ContextCart& m_cart;
    SessionStore& m_session;
    SearchAction m_onSearch;
    QSet<int> m_selection;         ///< positions in the result's list
    QSet<int> m_expandedAbstracts; ///< positions in the result's list
    std::optional<EvidenceSearchState> m_rendered;
    qsizetype m_selectedPaperCount = 0; ///< ticks within the rendered list, recounted on a render or a tick

    QPlainTextEdit* m_question;
    QToolButton* m_search;
    QWidget* m_stateArea;
    QVBoxLayout* m_stateLayout;
    QLabel* m_stateLine = nullptr;
    QLabel* m_header = nullptr;
    QList<QWidget*> m_rows;
    QWidget* m_actions;
    QPushButton* m_addToCart;
    QPushButton* m_insertReferences;
    QLabel* m_selectedCount;
    QLabel* m_feedback;
};

} // namespace vantrel
