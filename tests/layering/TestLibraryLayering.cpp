// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the libraries under src/ layered: a folder includes only folders its CMake target links (directly, or
// through a dependency's PUBLIC list), and neither the link graph nor the include graph has a cycle.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

struct Library {
    QSet<QString> publicDeps;  ///< folders named after PUBLIC
    QSet<QString> privateDeps; ///< folders named anywhere else
};

/// "vantrel_enhance_ui" → "enhance/ui".
QString folderOfTarget(QString target) {
    target.remove(0, int(qstrlen("vantrel_")));
    if (target.endsWith(QLatin1String("_ui")))
        target = target.chopped(3) + QLatin1String("/ui");
    return target;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Reads the vantrel_* targets that each folder's CMakeLists.txt links, split by visibility.
QMap<QString, Library> readLibraries(const QString& srcRoot) {
    static const QRegularExpression call(
        QStringLiteral("(vantrel_add_library|target_link_libraries)\\s*\\(([^)]*)\\)"));
    QMap<QString, Library> libraries;
    QDirIterator it(srcRoot, {QStringLiteral("CMakeLists.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QDir(srcRoot).relativeFilePath(QFileInfo(path).path());
        if (folder == QLatin1String("."))
            continue;
        Library& library = libraries[folder];
        auto matches = call.globalMatch(readText(path));
        while (matches.hasNext()) {
            const QStringList words = matches.next().captured(2).simplified().split(QLatin1Char(' '));
            bool isPublic = false;
            for (const QString& word : words) {
                if (word == QLatin1String("PUBLIC") || word == QLatin1String("INTERFACE"))
                    isPublic = true;
                else if (word == QLatin1String("PRIVATE"))
                    isPublic = false;
                else if (word.startsWith(QLatin1String("vantrel_")))
                    (isPublic ? library.publicDeps : library.privateDeps).insert(folderOfTarget(word));
            }
        }
    }
    return libraries;
}

/// The folders a folder may include: itself, what it links, and what those export, transitively.
QSet<QString> reachableFolders(const QMap<QString, Library>& libraries, const QString& folder) {
    QSet<QString> reach{folder};
    QStringList pending = (libraries.value(folder).publicDeps + libraries.value(folder).privateDeps).values();
    while (!pending.isEmpty()) {
        const QString next = pending.takeLast();
        if (reach.contains(next))
            continue;
        reach.insert(next);
        pending += libraries.value(next).publicDeps.values();
    }
    return reach;
}

/// One cycle in a graph as "a → b → a", or empty.
QString findCycle(const QMap<QString, QSet<QString>>& edges) {
    enum class Mark { unvisited, onPath, done };
    QMap<QString, Mark> marks;
    QStringList path;
    QString cycle;
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        marks[node] = Mark::onPath;
        path << node;
        QStringList next = edges.value(node).values();
        next.sort();
        for (const QString& target : next) {
            if (marks.value(target) == Mark::onPath) {
                cycle = (path.mid(path.indexOf(target)) << target).join(QStringLiteral(" → "));
                return true;
            }
            if (marks.value(target) == Mark::unvisited && visit(target))
                return true;
        }
        path.removeLast();
        marks[node] = Mark::done;
        return false;
    };
    QStringList nodes = edges.keys();
    for (const QString& node : nodes) {
        if (marks.value(node) == Mark::unvisited && visit(node))
            return cycle;
    }
    return {};
}

QMap<QString, QSet<QString>> linkEdges(const QMap<QString, Library>& libraries) {
    QMap<QString, QSet<QString>> edges;
    for (auto it = libraries.cbegin(); it != libraries.cend(); ++it)
        edges[it.key()] = it->publicDeps + it->privateDeps;
    return edges;
}

/// The longest chain of links from a library down to one that links none, as "top → … → bottom"; its
/// length is the depth of the graph. The graph must have no cycle.
QStringList longestLinkChain(const QMap<QString, QSet<QString>>& edges) {
    QMap<QString, QStringList> chainFrom;
    std::function<QStringList(const QString&)> chain = [&](const QString& node) {
        if (const auto known = chainFrom.constFind(node); known != chainFrom.cend())
            return *known;
        QStringList longest;
        QStringList next = edges.value(node).values();
        next.sort();
        for (const QString& target : next) {
            const QStringList below = chain(target);
            if (below.size() > longest.size())
                longest = below;
        }
        longest.prepend(node);
        chainFrom.insert(node, longest);
        return longest;
    };
    QStringList longest;
    for (const QString& node : edges.keys()) {
        const QStringList from = chain(node);
        if (from.size() > longest.size())
            longest = from;
    }
    return longest;
}

/// Every layering fault under srcRoot, one line each ("file:line: …" or "cycle …").
QStringList layeringFaults(const QString& srcRoot) {
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z_]+)/(ui/)?[^\"/]+\""));
    const QMap<QString, Library> libraries = readLibraries(srcRoot);
    QStringList faults;
    QMap<QString, QSet<QString>> includeEdges;
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(srcRoot).relativeFilePath(path);
        const QString folder = QFileInfo(relative).path();
        const QSet<QString> allowed = reachableFolders(libraries, folder);
        const QStringList lines = readText(path).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const auto match = include.match(lines[i]);
            if (!match.hasMatch())
                continue;
            const QString target =
                match.captured(1) + (match.captured(2).isEmpty() ? QString() : QStringLiteral("/ui"));
            if (!libraries.contains(target))
                continue; // not a library folder (a generated header, a third-party path)
            if (target != folder)
                includeEdges[folder].insert(target);
            if (!allowed.contains(target))
                faults << QStringLiteral("src/%1:%2: includes %3/ but its target does not link it")
                              .arg(relative)
                              .arg(i + 1)
                              .arg(target);
        }
    }
    if (const QString cycle = findCycle(linkEdges(libraries)); !cycle.isEmpty())
        faults << QStringLiteral("link cycle: ") + cycle;
    if (const QString cycle = findCycle(includeEdges); !cycle.isEmpty())
        faults << QStringLiteral("include cycle: ") + cycle;
    return faults;
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLibraryLayering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sourceTreeIsLayered() {
        const QString srcRoot = qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/src");
        QVERIFY(QFileInfo::exists(srcRoot + QStringLiteral("/core/CMakeLists.txt")));
        const QStringList faults = layeringFaults(srcRoot);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        const QStringList chain = longestLinkChain(linkEdges(readLibraries(srcRoot)));
        qInfo("library graph: %lld levels deep: %s", static_cast<long long>(chain.size()),
              qPrintable(chain.join(QStringLiteral(" → "))));
    }

    void depthIsTheLongestChainOfLinks() {
        QTemporaryDir root;
        const QString src = root.path();
        writeFile(src + "/base/CMakeLists.txt", "vantrel_add_library(base PUBLIC Qt6::Core)");
        writeFile(src + "/mid/CMakeLists.txt", "vantrel_add_library(mid PRIVATE vantrel_base)");
        writeFile(src + "/low/CMakeLists.txt", "vantrel_add_library(low PUBLIC Qt6::Core)");
        writeFile(src + "/high/CMakeLists.txt", "vantrel_add_library(high PUBLIC vantrel_low PRIVATE vantrel_mid)");
        writeFile(src + "/top/CMakeLists.txt", "vantrel_add_library(top PRIVATE vantrel_low vantrel_high)");
        QCOMPARE(longestLinkChain(linkEdges(readLibraries(src))), (QStringList{"top", "high", "mid", "base"}));
    }

    void checkerFindsFaults_data() {
        QTest::addColumn<QByteArray>("lowCMake");
        QTest::addColumn<QByteArray>("lowSource");
        QTest::addColumn<QByteArray>("highSource");
        QTest::addColumn<QString>("expectedFault");

        const QByteArray low = "vantrel_add_library(low PUBLIC Qt6::Core)";
        const QByteArray highIncludes = "#pragma once\n#include \"low/Low.h\"\n#include \"mid/Mid.h\"\n";
        QTest::newRow("include of an unlinked folder")
            << low << QByteArray("#include \"mid/Mid.h\"\n") << highIncludes
            << QStringLiteral("src/low/Low.cpp:1: includes mid/ but its target does not link it");
        QTest::newRow("include of a private dependency's private dependency")
            << low << QByteArray("\n") << highIncludes + "#include \"base/Base.h\"\n"
            << QStringLiteral("src/high/High.h:4: includes base/ but its target does not link it");
        QTest::newRow("link cycle") << QByteArray("vantrel_add_library(low PUBLIC vantrel_high)") << QByteArray("\n")
                                    << highIncludes << QStringLiteral("link cycle: high → low → high");
        QTest::newRow("include cycle through linked folders")
            << QByteArray("vantrel_add_library(low PRIVATE\n    vantrel_high)")
            << QByteArray("#include \"high/High.h\"\n") << highIncludes
            << QStringLiteral("include cycle: high → low → high");
    }

    void checkerFindsFaults() {
        QFETCH(QByteArray, lowCMake);
        QFETCH(QByteArray, lowSource);
        QFETCH(QByteArray, highSource);
        QFETCH(QString, expectedFault);

        QTemporaryDir root;
        const QString src = root.path();
        writeFile(src + "/base/CMakeLists.txt", "vantrel_add_library(base PUBLIC Qt6::Core)");
        writeFile(src + "/base/Base.h", "#pragma once\n");
        writeFile(src + "/mid/CMakeLists.txt", "vantrel_add_library(mid PRIVATE vantrel_base)");
        writeFile(src + "/low/CMakeLists.txt", lowCMake);
        writeFile(src + "/low/Low.cpp", lowSource);
        writeFile(src + "/high/CMakeLists.txt", "vantrel_add_library(high PUBLIC vantrel_low PRIVATE vantrel_mid)");
        writeFile(src + "/high/High.h", highSource);

        const QStringList faults = layeringFaults(src);
        QVERIFY2(faults.contains(expectedFault), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void checkerAcceptsPublicReexport() {
        QTemporaryDir root;
        const QString src = root.path();
        writeFile(src + "/base/CMakeLists.txt", "vantrel_add_library(base PUBLIC Qt6::Core)");
        writeFile(src + "/base/Base.h", "#pragma once\n");
        writeFile(src + "/mid/CMakeLists.txt", "vantrel_add_library(mid PUBLIC vantrel_base)");
        writeFile(src + "/mid/Mid.h", "#pragma once\n#include \"base/Base.h\"\n");
        writeFile(src + "/top/CMakeLists.txt", "vantrel_add_library(top PRIVATE vantrel_mid)");
        writeFile(src + "/top/Top.cpp", "#include \"mid/Mid.h\"\n#include \"base/Base.h\"\n#include \"BuildInfo.h\"\n");
        const QStringList faults = layeringFaults(src);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLibraryLayering)
#include "TestLibraryLayering.moc"
