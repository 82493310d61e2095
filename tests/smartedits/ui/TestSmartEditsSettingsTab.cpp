// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "prompts/PromptStore.h"
#include "smartedits/SmartEditStore.h"
#include "smartedits/ui/SmartEditEditor.h"
#include "smartedits/ui/SmartEditRow.h"
#include "smartedits/ui/SmartEditsSettingsTab.h"
#include "store/FileBytes.h"
#include "support/SmartEditFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// Reads the list from top to bottom, marking section headings with "# ". A row that is a plain
// QLabel is a heading; any other is an edit with a "name" label inside. Only rows the list has
// built are seen, so callers give the tab enough height or wait with QTRY.
QStringList shownTexts(const LazyRowListView* list) {
    QStringList texts;
    for (int row : list->builtRows()) {
        QWidget* widget = list->rowWidget(row);
        auto* heading = qobject_cast<QLabel*>(widget);
        texts.append(heading ? QStringLiteral("# ") + heading->text()
                             : widget->findChild<QLabel*>(QStringLiteral("name"))->text());
    }
    return texts;
}

// Headings fail the cast and are passed over. Null means that no built row has the name, which may
// just mean that the list hasn't been laid out yet. Rows are replaced when the store changes, so
// look a row up again rather than keeping the pointer.
SmartEditRow* rowNamed(const LazyRowListView* list, const QString& name) {
    for (int row : list->builtRows()) {
        auto* widget = qobject_cast<SmartEditRow*>(list->rowWidget(row));
        if (widget && widget->findChild<QLabel*>(QStringLiteral("name"))->text() == name)
            return widget;
    }
    return nullptr;
}

} // namespace

// Each test opens the store itself, because several need to prepare the file first. The tab works
// on references to the store and the prompts, so it is a local of the test and is gone before
// cleanup() drops the store.
class TestSmartEditsSettingsTab : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::SealedSmartEditStore> m_sealed;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PromptStore> m_prompts;

    // Also called a second time within a test, to read the file again as a restart would.
    void openStore() { QVERIFY(m_sealed->open()); }

private Q_SLOTS:
    void init() {
        m_sealed = std::make_unique<test::SealedSmartEditStore>();
        // The directory is shared by all tests in the class, so each settings file gets a unique
        // name and no test sees another's settings.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_prompts = std::make_unique<PromptStore>(*m_settings, QStringList{});
        PromptPreset letters;
        letters.id = QStringLiteral("letters");
        letters.title = QStringLiteral("Letters");
        // One known prompt, so an edit scoped to "letters" is listed under the heading "Letters".
        m_prompts->setItems({letters});
    }
    void cleanup() { m_sealed.reset(); }

    void listsTheSectionsAndSwitchesEdits() {
        openStore();
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.resize(700, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("0 SmartEdits"));
        // Compared by index because the tab was shown with an empty store; once there are edits,
        // the stack switches to the list.
        QCOMPARE(tab.findChild<QStackedWidget*>()->currentIndex(), 0); // the empty state
        QVERIFY(!tab.findChild<QWidget*>(QStringLiteral("storeNotice"))->isVisible());

        // Added first but expected last: edits for all prompts come before those scoped to a
        // single prompt, whatever the order of adding.
        m_sealed->store->add(
            test::lineDeletingEdit(QStringLiteral("Scoped"), SmartEditScope::prompt(QStringLiteral("letters"))));
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        const SmartEdit off = m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Off")));
        m_sealed->store->setEnabled(off.id, false);
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3 SmartEdits"));
        QCOMPARE(tab.findChild<QStackedWidget*>()->currentWidget(), tab.list());
        // Rows are built from the event loop after a change, so this has to wait, unlike the count
        // above, which is already right.
        QTRY_COMPARE(shownTexts(tab.list()), (QStringList{"# All prompts", "Units", "Off", "# Letters", "Scoped"}));

        // Good only until the store changes and the rows are rebuilt; after the menu action below,
        // the row is looked up afresh.
        SmartEditRow* faded = rowNamed(tab.list(), QStringLiteral("Off"));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(faded->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.55);
        // Edits that are switched on carry no effect at all, rather than one at full opacity.
        QVERIFY(!rowNamed(tab.list(), QStringLiteral("Units"))->graphicsEffect());

        // The context menu switches it on; the rebuilt row is drawn in full.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), faded->mapToGlobal(QPoint(5, 5)));
        // Sent straight to the row. It returns with the menu open, so the menu must not run a
        // nested event loop of its own here.
        QApplication::sendEvent(faded, &menuEvent);
        auto* menu = faded->findChild<QMenu*>(QStringLiteral("smartEditMenu"));
        QVERIFY(menu);
        QStringList items;
        for (QAction* action : menu->actions())
            items.append(action->isSeparator() ? QStringLiteral("--") : action->text());
        QCOMPARE(items, (QStringList{"Edit…", "Switch on", "--", "Delete…"}));
        // Index 1 is "Switch on", as the comparison above has just confirmed.
        menu->actions().at(1)->trigger();
        QVERIFY(m_sealed->stored(QStringLiteral("Off")).isEnabled);
        // The null check comes first because the row may be missing for a moment while the list is
        // rebuilt.
        QTRY_VERIFY(rowNamed(tab.list(), QStringLiteral("Off")) &&
                    !rowNamed(tab.list(), QStringLiteral("Off"))->graphicsEffect());

        // The switch on the row writes to the store at once, without a sheet or a confirmation.
        rowNamed(tab.list(), QStringLiteral("Units"))->enabledSwitch()->click();
        QVERIFY(!m_sealed->stored(QStringLiteral("Units")).isEnabled);
    }

    void deletingAsksFirst() {
        openStore();
        const SmartEdit units = m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Kept")));
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        // Returns the open box instead of waiting for an answer, which lets the test press its
        // buttons.
        QMessageBox* box = tab.confirmDelete(units.id);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete “Units”?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This can't be undone. To stop it running without losing it, switch it off instead."));
        box->button(QMessageBox::Cancel)->click();
        QCOMPARE(m_sealed->store->items().size(), 2);

        // The cancelled box is finished with, so a new one is asked for. Its Delete button is
        // found by object name, having no standard button role to look up.
        box = tab.confirmDelete(units.id);
        box->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
        QCOMPARE(m_sealed->store->items().size(), 1);
        QCOMPARE(m_sealed->store->items().first().name, QStringLiteral("Kept"));
    }

    void theEditorSheetSavesThroughTheStore() {
        openStore();
        const SmartEdit units = m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.resize(700, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(rowNamed(tab.list(), QStringLiteral("Units")));
        // A click on the row itself, not on its switch, opens the editor for that edit.
        QTest::mouseClick(rowNamed(tab.list(), QStringLiteral("Units")), Qt::LeftButton, {}, QPoint(200, 10));
        auto* sheet = tab.findChild<SmartEditEditor*>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(tab.editingId(), units.id);
        QCOMPARE(sheet->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("Units"));

        sheet->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Units of pressure"));
        sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();
        QCOMPARE(m_sealed->store->items().first().name, QStringLiteral("Units of pressure"));
        // Saving changes the edit in place. A new id would turn a rename into a different edit and
        // break whatever refers to the old one.
        QCOMPARE(m_sealed->store->items().first().id, units.id);
        // Cleared on saving and, further down, on cancelling, so the tab doesn't go on treating
        // the edit as open.
        QCOMPARE(tab.editingId(), std::nullopt);
        QTRY_VERIFY(shownTexts(tab.list()).contains(QStringLiteral("Units of pressure")));

        // Cancel saves nothing.
        tab.edit(units.id)->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Other"));
        tab.findChild<SmartEditEditor*>()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        QCOMPARE(m_sealed->store->items().first().name, QStringLiteral("Units of pressure"));
        QCOMPARE(tab.editingId(), std::nullopt);
    }

    void theSheetKeepsWhatChangedWhileItWasOpen() {
        openStore();
        const SmartEdit units = m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.show();
        // The sheet takes its copy now, while the edit is enabled and has never been applied.
        SmartEditEditor* sheet = tab.edit(units.id);
        QVERIFY(sheet);
        // Meanwhile the edit is switched off from a receipt chip and counted by an enhance.
        m_sealed->store->setEnabled(units.id, false);
        m_sealed->store->recordApplications({units.id});
        sheet->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Units of pressure"));
        // Writing the sheet's whole copy back would switch the edit on again and reset its count
        // to 0. Only what the sheet can edit may replace the stored values.
        sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();

        // Read again from the store, since the units copy predates all the changes.
        const std::optional<SmartEdit> stored = m_sealed->store->item(units.id);
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("Units of pressure"));
        QVERIFY(!stored->isEnabled);
        QCOMPARE(stored->stats.appliedCount, 1);
        QVERIFY(stored->stats.lastAppliedAt);
    }

    void saysItIsOpeningUntilTheFileIsOpen() {
        // A saved file whose edits were all deleted: only opening it shows that the list is empty.
        openStore();
        // The id comes from the edit that add() returns. Adding and then removing leaves a file
        // behind that holds an empty list, unlike a store that was never saved.
        m_sealed->store->remove(m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units"))).id);
        // Makes sure the file is written before it is opened again.
        m_sealed->store->finishSaving();
        // Starts opening without waiting for the end, so the tab below is created while the store
        // is still loading.
        m_sealed->beginOpening();
        QVERIFY(m_sealed->store->isLoading());
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.show();
        auto* placeholder = tab.findChild<ContentPlaceholder*>();
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(placeholder->title(), QStringLiteral("Opening your SmartEdits\u2026"));
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("Opening SmartEdits\u2026"));

        QTRY_VERIFY(!m_sealed->store->isLoading());
        // The same placeholder changes its text when loading ends; the tab doesn't have to be
        // created again.
        QCOMPARE(placeholder->title(), QStringLiteral("No SmartEdits"));
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("0 SmartEdits"));
    }

    void retryOpensTheFileOnceItCanBeRead() {
        // Saved edits whose file was damaged: the tab says so and offers Retry; once the file is mended,
        // Retry opens it and the edits added meanwhile join the saved ones.
        openStore();
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        // The file must be complete on disk before its bytes are copied and damaged.
        m_sealed->store->finishSaving();
        const QString file = m_sealed->key.path(HistoryCrypto::smartEditsFileName);
        // Kept so that the file can be mended later by writing the same bytes back.
        const QByteArray good = test::readBytes(file);
        QByteArray damaged = good;
        // Flips the lowest bit of one byte and leaves the length alone: a single changed bit is
        // enough for the file to be refused.
        damaged[20] = char(damaged[20] ^ 0x01);
        test::writeBytes(file, damaged);
        // Opens the store again, this time from the damaged file.
        openStore();
        QVERIFY(m_sealed->store->loadFailure());
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* retry = tab.findChild<QPushButton*>(QStringLiteral("retry"));
        QVERIFY(retry && retry->isVisible());
        // Added while the saved edits can't be read. It must neither be lost nor overwrite them.
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Added meanwhile")));
        QTRY_VERIFY(!m_sealed->store->isLoading()); // the save tried opening once more, in vain

        test::writeBytes(file, good);
        retry->click();
        // Waits for saving as well as loading, because the joined list is written back once the
        // file has been opened.
        QTRY_VERIFY(!m_sealed->store->isLoading() && !m_sealed->store->isSaving());
        QCOMPARE(m_sealed->store->loadFailure(), std::nullopt);
        QVERIFY(!tab.findChild<QWidget*>(QStringLiteral("storeNotice"))->isVisible());
        // Saved edits come first and those added meanwhile follow.
        QCOMPARE(shownTexts(tab.list()), (QStringList{"# All prompts", "Units", "Added meanwhile"}));
    }

    void saysWhenTheEditsCameFromTheBackupCopy() {
        openStore();
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        m_sealed->store->finishSaving();
        m_sealed->store->add(test::lineDeletingEdit(QStringLiteral("Doses"))); // the backup holds "Units"
        // The second save moves the first one into the backup, so the backup is one save behind.
        m_sealed->store->finishSaving();
        // With the main file gone, opening has only the backup to read.
        QVERIFY(QFile::remove(m_sealed->key.path(HistoryCrypto::smartEditsFileName)));
        openStore();
        QVERIFY(m_sealed->store->recoveryNotice());
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(tab.findChild<QWidget*>(QStringLiteral("storeNotice"))->isVisible());
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("noticeExplanation"))->text(),
                 *m_sealed->store->recoveryNotice());
        // The store did open, from the backup, so there is nothing to retry; the notice only
        // explains where the edits came from.
        QVERIFY(!tab.findChild<QPushButton*>(QStringLiteral("retry"))->isVisible());
        // "Doses" is missing because it was added after the save that the backup holds.
        QCOMPARE(shownTexts(tab.list()), (QStringList{"# All prompts", "Units"}));
    }

    void anUnreadableFileIsShownNotJustAnEmptyList() {
        QFile empty(m_sealed->key.path(HistoryCrypto::smartEditsFileName));
        // Opening for writing creates the file with no bytes in it, before the store is first
        // opened.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        openStore();
        QCOMPARE(m_sealed->store->loadFailure(), QStringLiteral("the file is empty"));
        SmartEditsSettingsTab tab(*m_sealed->store, *m_prompts);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(tab.findChild<QWidget*>(QStringLiteral("storeNotice"))->isVisible());
        // The store's own reason is shown word for word.
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("noticeReason"))->text(), QStringLiteral("the file is empty"));
        QVERIFY(tab.findChild<QLabel*>(QStringLiteral("storeStatus"))->isVisible());
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("storeStatus"))->text(),
                 QStringLiteral("· Saved SmartEdits could not be opened"));
        // The count reads the same as for a store that really is empty, so the notice and the
        // status text are what tell the two apart.
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("0 SmartEdits"));
    }
};

QTEST_MAIN(TestSmartEditsSettingsTab)
#include "TestSmartEditsSettingsTab.moc"
