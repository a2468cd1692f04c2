#include "app/SymbolFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace ferrow::test {
namespace {

struct Use {
    QString name;
    QString where; // file:line
};

// A literal shaped like a symbol name: lower-case words joined by dots ("pin", "doc.on.doc").
const QRegularExpression literal(QStringLiteral(R"re((?:QStringLiteral\(|QLatin1String\(|\bu)"([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));

QString location(const QString &file, const QString &text, qsizetype offset)
{
    return file + u':' + QString::number(text.left(offset).count(u'\n') + 1);
}

void collect(const QString &file, const QString &text, qsizetype from, qsizetype to, QList<Use> &uses)
{
    auto matches = literal.globalMatch(text.mid(from, to - from));
    while (matches.hasNext()) {
        const auto match = matches.next();
        uses.append({match.captured(1), location(file, text, from + match.capturedStart(1))});
    }
}

// The symbol names a view source passes to the drawing and icon calls, sets as a chip's
// symbol, returns from a function named for symbols, or puts first in a returned message.
QList<Use> symbolUses(const QString &file, const QString &text)
{
    QList<Use> uses;
    static const QRegularExpression statement(QStringLiteral(R"([^;{}]+)"));
    static const QRegularExpression call(QStringLiteral(
        R"(SymbolIcon::(?:paint|image)\(|\bsymbolIcon\(|\bsymbolLabel\(|\bOnboardingStep\(|\bsetSymbol\(|\bsymbol\s*=[^=])"));
    auto statements = statement.globalMatch(text);
    while (statements.hasNext()) {
        const auto match = statements.next();
        if (match.captured().contains(call))
            collect(file, text, match.capturedStart(), match.capturedEnd(), uses);
    }
    static const QRegularExpression message(QStringLiteral(R"(return\s*\{\s*(QStringLiteral\("[^"]*"\)))"));
    auto messages = message.globalMatch(text);
    while (messages.hasNext()) {
        const auto match = messages.next();
        collect(file, text, match.capturedStart(1), match.capturedEnd(1), uses);
    }
    static const QRegularExpression namedForSymbols(
        QStringLiteral(R"(\b\w*[Ss]ymbol\w*\s*\([^;{}()]*\)\s*(?:const\s*)?\{)"));
    auto functions = namedForSymbols.globalMatch(text);
    while (functions.hasNext()) {
        const auto match = functions.next();
        qsizetype end = match.capturedEnd();
        for (int depth = 1; end < text.size() && depth > 0; ++end)
            depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
        // What it returns, not what it compares with.
        static const QRegularExpression returned(QStringLiteral(R"(\breturn\b[^;]*)"));
        auto returns = returned.globalMatch(text.mid(match.capturedEnd(), end - match.capturedEnd()));
        while (returns.hasNext()) {
            const auto value = returns.next();
            collect(file, text, match.capturedEnd() + value.capturedStart(), match.capturedEnd() + value.capturedEnd(),
                    uses);
        }
    }
    return uses;
}

TEST(SymbolFiles, EachNameIsMappedOnceToABundledIcon)
{
    QSet<QString> seen;
    for (const SymbolFiles::Entry &entry : SymbolFiles::entries()) {
        const QString name = QLatin1String(entry.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(seen.contains(name)) << "mapped twice";
        seen.insert(name);
        EXPECT_TRUE(QFile::exists(SymbolFiles::resourcePath(name))) << entry.file;
    }
    EXPECT_TRUE(SymbolFiles::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
}

// Issue 18: the panel and the settings each had a map, and "doc.on.doc" drew two icons.
TEST(SymbolFiles, EverySymbolTheViewsNameResolvesToABundledIcon)
{
    const QString root = QStringLiteral(FERROW_SOURCE_DIR "/Tavrin");
    // The maps themselves and the code that draws any name it is given.
    const QSet<QString> skipped{QStringLiteral("SymbolFiles.cpp"), QStringLiteral("SymbolIcon.cpp")};
    QList<Use> uses;
    QDirIterator sources(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString path = sources.next();
        if (skipped.contains(sources.fileName()))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        uses += symbolUses(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
    }
    QSet<QString> names;
    for (const Use &use : std::as_const(uses)) {
        names.insert(use.name);
        const QString path = SymbolFiles::resourcePath(use.name);
        EXPECT_TRUE(!path.isEmpty() && QFile::exists(path))
            << use.where.toStdString() << ": \"" << use.name.toStdString() << "\" has no bundled icon";
    }
    // A scan that stopped finding the uses would pass without checking anything.
    EXPECT_GE(names.size(), 40);
}

} // namespace
} // namespace ferrow::test
