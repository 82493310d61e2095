// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacementListModel.h"
#include "commands/TextReplacementStore.h"
#include "commands/ui/ReplacementEditor.h"
#include "commands/ui/TextReplacementsSettingsTab.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

TextReplacement replacement(const QString& target, const QStringList& terms) {
    TextReplacement item = TextReplacement::created(QDateTime::currentDateTimeUtc());
    item.targetText = target;
    item.sourceTerms = terms;
    return item;
}

} // namespace

class TestTextReplacementsTab : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<TextReplacementStore> m_store;

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QString::number(++m_files) + QStringLiteral(".conf")));
        m_store = std::make_unique<TextReplacementStore>(*m_settings);
    }
    void cleanup() {
        m_store.reset();
        m_settings.reset();
    }

    void termsFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("blank lines and padding go, duplicates stay")
            << "BP\n\n  b.p.  \nBP" << QStringList{"BP", "b.p.", "BP"};
        QTest::newRow("only blank lines") << " \n\t\n" << QStringList{};
        QTest::newRow("tabs and no-break spaces trimmed") << "\t\u00a0bd\u00a0" << QStringList{"bd"};
    }
    void termsFromText() {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QCOMPARE(ReplacementEditor::termsFromText(text), terms);
    }

    void rowTextAndCount() {
        QCOMPARE(TextReplacementsSettingsTab::countText(0), QStringLiteral("0 replacements"));
        QCOMPARE(TextReplacementsSettingsTab::countText(1), QStringLiteral("1 replacement"));
        QCOMPARE(TextReplacementListModel::rowText(QString(), {}, QString()), QStringLiteral("(empty target)"));
        QCOMPARE(
            TextReplacementListModel::rowText(QStringLiteral("blood pressure"), {"BP", "b.p."}, QStringLiteral("  ")),
            QStringLiteral("blood pressure\nBP \u00b7 b.p.\n  "));
    }

    void emptyTabShowsTheNoteInsteadOfTheList() {
        TextReplacementsSettingsTab tab(*m_store);
        tab.show();
        QCOMPARE(tab.findChild<QLabel*>("count")->text(), QStringLiteral("0 replacements"));
        QVERIFY(tab.findChild<QWidget*>("emptyState")->isVisible());
        QVERIFY(!tab.findChild<QListView*>("replacements")->isVisible());
        QVERIFY(!tab.findChild<QLabel*>("unreadable")->isVisible());
    }

    void addSheetSavesANewReplacementLast() {
        m_store->add(replacement(QStringLiteral("first"), {"f"}));
        TextReplacementsSettingsTab tab(*m_store);
        tab.show();
        ReplacementEditor* editor = tab.addNew();
        auto* title = editor->findChild<QLabel*>("title");
        auto* save = editor->findChild<QPushButton*>("save");
        QCOMPARE(title->text(), QStringLiteral("New Text Replacement"));
        QVERIFY(!save->isEnabled());
        editor->findChild<QLineEdit*>("target")->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        editor->save(); // what Ctrl+Return does: refused while the target is blank
        QCOMPARE(m_store->items().size(), 1);
        editor->findChild<QLineEdit*>("target")->setText(QStringLiteral(" blood pressure "));
        // It still adds: its heading and its window say so as the target fills.
        QCOMPARE(title->text(), QStringLiteral("New Text Replacement"));
        QCOMPARE(editor->windowTitle(), title->text());
        editor->findChild<QPlainTextEdit*>("sourceTerms")->setPlainText(QStringLiteral("BP\n\n  b.p.  "));
        editor->findChild<QLineEdit*>("description")->setText(QStringLiteral("Abbreviation"));
        save->click();
        QCOMPARE(m_store->items().size(), 2);
        const TextReplacement added = m_store->items().last();
        QCOMPARE(added.targetText, QStringLiteral(" blood pressure "));
        QCOMPARE(added.sourceTerms, (QStringList{"BP", "b.p."}));
        QCOMPARE(added.description, std::optional<QString>(QStringLiteral("Abbreviation")));
        QCOMPARE(added.sortOrder, 1);
        QCOMPARE(tab.findChild<QLabel*>("count")->text(), QStringLiteral("2 replacements"));
        QVERIFY(tab.findChild<QListView*>("replacements")->isVisible());
    }

    void editKeepsThePlaceAndCancelKeepsTheStore() {
        TextReplacement described = replacement(QStringLiteral("second"), {"s"});
        described.description = QStringLiteral("note");
        m_store->add(replacement(QStringLiteral("first"), {"f"}));
        m_store->add(described);
        m_store->add(replacement(QStringLiteral("third"), {"t"}));
        const QList<TextReplacement> before = m_store->items();
        TextReplacementsSettingsTab tab(*m_store);

        ReplacementEditor* cancelled = tab.edit(1);
        QCOMPARE(cancelled->findChild<QLabel*>("title")->text(), QStringLiteral("Edit Text Replacement"));
        // Emptied, the target disables Save; the sheet still edits that replacement.
        cancelled->findChild<QLineEdit*>("target")->clear();
        QVERIFY(!cancelled->findChild<QPushButton*>("save")->isEnabled());
        QCOMPARE(cancelled->findChild<QLabel*>("title")->text(), QStringLiteral("Edit Text Replacement"));
        QCOMPARE(cancelled->windowTitle(), QStringLiteral("Edit Text Replacement"));
        cancelled->findChild<QCheckBox*>("enabled")->setChecked(false);
        cancelled->findChild<QPushButton*>("cancel")->click();
        QCOMPARE(m_store->items(), before);

        ReplacementEditor* editor = tab.edit(1);
        QCOMPARE(editor->findChild<QPlainTextEdit*>("sourceTerms")->toPlainText(), QStringLiteral("s"));
        editor->findChild<QLineEdit*>("target")->setText(QStringLiteral("2nd"));
        editor->findChild<QLineEdit*>("description")->clear();
        editor->save();
        QCOMPARE(m_store->items().at(1).id, before.at(1).id);
        QCOMPARE(m_store->items().at(1).targetText, QStringLiteral("2nd"));
        QCOMPARE(m_store->items().at(1).description, std::nullopt);
        QCOMPARE(m_store->items().at(2), before.at(2));
    }

    void rowSwitchSavesAtOnceAndRemoveTakesTheChosenRows() {
        for (const char* target : {"a", "b", "c", "d"})
            m_store->add(replacement(QString::fromLatin1(target), {QStringLiteral("x")}));
        TextReplacementsSettingsTab tab(*m_store);
        tab.show();
        auto* list = tab.findChild<QListView*>("replacements");
        QAbstractItemModel* model = list->model();
        QVERIFY(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(m_store->items().first().enabled, false);
        QCOMPARE(TextReplacementStore(*m_settings).items().first().enabled, false); // saved

        list->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        list->selectionModel()->select(model->index(3, 0), QItemSelectionModel::Select);
        QVERIFY(!tab.findChild<QPushButton*>("edit")->isEnabled());
        tab.findChild<QPushButton*>("remove")->click();
        QCOMPARE(m_store->items().size(), 2);
        QCOMPARE(m_store->items().at(0).targetText, QStringLiteral("a"));
        QCOMPARE(m_store->items().at(1).targetText, QStringLiteral("c"));
    }
};

QTEST_MAIN(TestTextReplacementsTab)
#include "TestTextReplacementsTab.moc"
