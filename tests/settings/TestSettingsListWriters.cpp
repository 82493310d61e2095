// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "actions/BuiltInActions.h"
#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "prompts/PromptStore.h"
#include "store/ClinicianProfileStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace vantrel;

namespace {

// When this variable is set, main runs the process as a writer instead of running the tests. Its
// value is the settings file to open, and childName says whose entries to write.
const char* const childFile = "VANTREL_LIST_WRITERS_FILE";
const char* const childName = "VANTREL_LIST_WRITERS_NAME";
// Shared by the writer and the check: a writer's entries run from index 0 to 39, and a full count
// is 40.
constexpr int changes = 40;

// Gives texts such as "first 0" and "second 39". Writer and index together make each one unique,
// so an entry found on disk can be traced to the process that wrote it.
QString entry(const QString& writer, int index) { return QStringLiteral("%1 %2").arg(writer).arg(index); }

/// Every store the settings file keeps, over one file, as the application makes them.
struct Stores {
    // Every store is built over the same Settings object, so each process has a single view of the
    // file however many stores write to it.
    explicit Stores(const QString& path)
        : settings(path), prompts(settings, {}), actions(settings), replacements(settings), commands(settings),
          profile(settings), estimator(settings, {}) {
        // Only the profile store is loaded explicitly; the others are read straight after
        // construction.
        profile.load();
    }

    // Must stay the first member. Members are built in declaration order and destroyed in reverse,
    // so the settings exist before the stores that take them and outlast them.
    Settings settings;
    PromptStore prompts;
    ActionStore actions;
    TextReplacementStore replacements;
    VoiceCommandStore commands;
    ClinicianProfileStore profile;
    EnhanceEstimator estimator;
};

// Standard output is a pipe here and would be buffered. Without the flush, "ready" could stay in
// this process while the parent waits for it until its timeout.
void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

/**
 * One writer: opens the stores, prints "ready", waits for a line on its input, then makes 40 changes to every
 * store, each saved as the application saves it. Prints per store "<store> saved", or "<store> refused <why>"
 * with the first failure any of its saves reported.
 */
int runWriter() {
    const QString name = qEnvironmentVariable(childName);
    Stores stores(qEnvironmentVariable(childFile));
    // Sent only once the stores are open, so the parent knows this process has finished reading
    // the file's initial state.
    print(QStringLiteral("ready"));
    std::string go;
    // Blocks until the parent sends its line; the content is ignored.
    std::getline(std::cin, go);
    QMap<QString, QString> refused;
    // Keeps the first failure per store, and a later success does not remove it. One refused save
    // out of 40 therefore makes the whole store count as refused, since its entries may be
    // incomplete.
    const auto saved = [&refused](const QString& store, SettingsSaving& saving) {
        if (saving.failure() && !refused.contains(store))
            refused.insert(store, *saving.failure());
    };
    // The same action is relabelled on every pass. keptOf looks at the first item of the action
    // store, so this has to be the first built-in one.
    ActionDefinition action = builtInActions().first();
    for (int index = 0; index < changes; ++index) {
        const QString text = entry(name, index);
        PromptPreset preset;
        preset.title = text;
        preset.body = text;
        stores.prompts.add(preset);
        saved(QStringLiteral("prompts"), stores.prompts.saving());
        TextReplacement replacement = TextReplacement::created(QDateTime::currentDateTimeUtc());
        replacement.targetText = text;
        replacement.sourceTerms = {text.toLower()};
        stores.replacements.add(replacement);
        saved(QStringLiteral("replacements"), stores.replacements.saving());
        stores.commands.setPhrase(text);
        saved(QStringLiteral("commands"), stores.commands.saving());
        action.label = text;
        stores.actions.update(action);
        saved(QStringLiteral("actions"), stores.actions.saving());
        // Starts from the store's current profile, so only the name changes and the other fields
        // are written back as they were.
        ClinicianProfile profile = stores.profile.profile();
        profile.name = text;
        stores.profile.setProfile(profile);
        // Setting a profile is followed by an explicit save here, unlike the other stores, whose
        // outcome is read right after the change.
        stores.profile.save();
        saved(QStringLiteral("profile"), stores.profile.saving());
        // The unique text goes in as the sample's promptId, the field keptOf counts by. No outcome
        // is read here because the sample has not been written yet.
        stores.estimator.record({name, name, text, 100, 90, 2});
    }
    // The estimator saves with the settings' next write: this one.
    if (!stores.settings.sync())
        refused.insert(QStringLiteral("estimator"), stores.settings.writeFailure().value_or(QString()));
    // These names are the keys used when recording refusals above, and keptOf chooses the store to
    // examine by the same names. All three places must agree.
    for (const char* store : {"prompts", "replacements", "commands", "actions", "profile", "estimator"}) {
        const QString key = QString::fromLatin1(store);
        // The store name comes first and contains no space, so the parent can split the line at
        // the first one.
        print(refused.contains(key) ? key + QStringLiteral(" refused ") + refused.value(key)
                                    : key + QStringLiteral(" saved"));
    }
    // A refusal is reported in the output, not in the exit code; the parent expects 0 either way.
    return 0;
}

/// What one store holds on disk of `writer`'s changes: for a list, how many of its 40 entries; for a record,
/// 40 when it holds the writer's last change, else 0.
int keptOf(const Stores& stores, const QString& store, const QString& writer) {
    const QString last = entry(writer, changes - 1);
    int kept = 0;
    for (int index = 0; index < changes; ++index) {
        const QString text = entry(writer, index);
        // Lists keep every change, so each expected entry is counted. An entry stored twice would
        // push the total to 41, which the caller's comparison with 40 also rejects.
        if (store == u"prompts")
            kept += int(std::count_if(stores.prompts.items().cbegin(), stores.prompts.items().cend(),
                                      [&text](const PromptPreset& preset) { return preset.title == text; }));
        else if (store == u"replacements")
            kept += int(std::count_if(stores.replacements.items().cbegin(), stores.replacements.items().cend(),
                                      [&text](const TextReplacement& item) { return item.targetText == text; }));
        else if (store == u"estimator")
            kept +=
                int(std::count_if(stores.estimator.samples().cbegin(), stores.estimator.samples().cend(),
                                  [&text](const EnhanceEstimator::Sample& sample) { return sample.promptId == text; }));
    }
    // A record has room for one writer's value. If both writers reported it saved, at least one of
    // them would get 0 here and be listed as a fault.
    if (store == u"commands")
        kept = stores.commands.items().first().phrase == last ? changes : 0;
    else if (store == u"actions")
        kept = stores.actions.items().first().label == last ? changes : 0;
    else if (store == u"profile")
        kept = stores.profile.profile().name == last ? changes : 0;
    return kept;
}

} // namespace

/**
 * The stores kept in the settings file have one writer across processes: two processes changing every one of
 * them at the same moment lose nothing that either reported saved, and a process whose changes are not saved
 * says so. The processes are this executable started again.
 */
class TestSettingsListWriters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoProcessesChangingEveryListLoseNothingTheyReportSaved() {
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Vantrel.conf"));
        const QStringList writers{QStringLiteral("first"), QStringLiteral("second")};
        // QProcess can be neither copied nor moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QString& name : writers) {
            auto process = std::make_unique<QProcess>();
            // The child starts from this process's environment, so it finds the same libraries and
            // platform settings. The two variables are added for the child only; setting them here
            // would not turn this process into a writer.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(childFile), path);
            environment.insert(QString::fromLatin1(childName), name);
            process->setProcessEnvironment(environment);
            // The child's error output goes straight to this test's own, while its standard output
            // stays readable as the report.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(), {});
            processes.push_back(std::move(process));
        }
        for (const auto& process : processes) {
            // Both children must have opened the file before either may write. Each therefore
            // begins from a state without the other's changes, the situation in which one could
            // overwrite the other.
            QVERIFY(process->waitForReadyRead(60000));
            QCOMPARE(process->readLine().trimmed(), QByteArray("ready"));
        }
        for (const auto& process : processes)
            process->write("go\n");
        QMap<QString, QMap<QString, QString>> said; // writer → store → "saved" or why not
        for (qsizetype index = 0; index < writers.size(); ++index) {
            QProcess& process = *processes[size_t(index)];
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            // The "ready" line has already been read, so what is left is one line per store.
            for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
                // "prompts refused some reason" becomes the key "prompts" with the value "refused
                // some reason"; "prompts saved" gives just "saved".
                if (!line.isEmpty())
                    said[writers.at(index)].insert(line.section(u' ', 0, 0), line.section(u' ', 1));
            }
        }

        // Opened after both writers have exited, so the counts come from the file and not from any
        // process's memory.
        const Stores reopened(path);
        QStringList faults; // every store's, so one run shows them all
        // Goes by the stores the first writer reported. A store missing from that output would be
        // passed over here, which the count of six at the end catches.
        for (const QString& store : said.first().keys()) {
            int savedBy = 0;
            for (const QString& writer : writers) {
                const QString answer = said[writer].value(store);
                const int kept = keptOf(reopened, store, writer);
                if (answer == u"saved") {
                    ++savedBy;
                    // Fewer than 40 means a reported save was lost, the very thing this test
                    // exists to catch.
                    if (kept != changes)
                        faults.append(QStringLiteral("%1: %2 said saved, %3 of %4 kept")
                                          .arg(store, writer)
                                          .arg(kept)
                                          .arg(changes));
                } else if (!answer.contains(QStringLiteral("open in another Vantrel window"))) {
                    // A refusal is accepted only if it says the settings are open in another
                    // window. Any other reason is a fault, and so is a store the writer said
                    // nothing about, whose answer is empty.
                    faults.append(QStringLiteral("%1: %2 said %3").arg(store, writer, answer));
                }
            }
            // Two polite refusals would satisfy the checks above, so at least one writer has to
            // get through for each store.
            if (savedBy == 0)
                faults.append(store + QStringLiteral(": no writer saved"));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(said.first().size(), 6);
    }
};

// A handwritten main is needed because one executable plays two parts. The variable is checked
// before any test runs; otherwise a child would run the tests and start children of its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childFile))
        return runWriter();
    TestSettingsListWriters test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSettingsListWriters.moc"
