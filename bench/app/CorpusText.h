#pragma once

#include "db/Connection.h"
#include "store/AppDatabase.h"
#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "store/CorpusGenerator.h"
#include "store/ItemRows.h"
#include "support/Timestamp.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

// Large texts for the storage benchmarks, from the corpus's vocabulary, and the histories
// they start from.
namespace ferrow::bench {

// About `bytes` of words (of ASCII letters), as a note, a log or a document is.
inline QString textOfBytes(CorpusGenerator &corpus, std::mt19937_64 &random, qsizetype bytes)
{
    std::uniform_int_distribution<qsizetype> rank(0, corpus.vocabularySize() - 1);
    QString text;
    text.reserve(bytes + 100);
    while (text.size() < bytes)
        text += corpus.word(rank(random) % (rank(random) + 1)) + u' ';
    return text;
}

// About 1 MB of words.
inline QString megabyteText(CorpusGenerator &corpus, std::mt19937_64 &random)
{
    return textOfBytes(corpus, random, 1'000'000);
}

// A text clip copied now, as capture would record it.
inline ClipboardItem textClip(const QString &text)
{
    const Timestamp now = Timestamp::now();
    return ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, ContentType::Text, text, std::nullopt,
                         std::nullopt, ContentHasher::hash(text), text.toUtf8().size(), false, std::nullopt,
                         std::nullopt, std::nullopt, now, now, std::nullopt, true);
}

// Writes `count` clips into `database` in writes of 2,000, clip i (from 1, the oldest) a
// 1 MB text where `isLarge(i)` and the rest from the corpus, a second apart ending 100 days
// ago; none has a file.
inline void fillCorpusHistory(const AppDatabase &database, int count, const std::function<bool(int)> &isLarge)
{
    CorpusGenerator corpus(42);
    std::mt19937_64 random(42);
    const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 100);
    for (int done = 0; done < count; done += 2000) {
        database.writer().write([&](Connection &db) {
            for (int i = done + 1; i <= std::min(count, done + 2000); ++i) {
                ClipboardItem item = isLarge(i) ? textClip(megabyteText(corpus, random)) : corpus.next({});
                item.sequence = i;
                item.createdAt = item.updatedAt = start + std::chrono::seconds(i);
                item.blobPath.reset(); // no files to sweep
                ItemRows::insert(db, item);
            }
        });
    }
}

// The same with every `largeEvery`-th clip a 1 MB text (none when 0).
inline void fillCorpusHistory(const AppDatabase &database, int count, int largeEvery)
{
    fillCorpusHistory(database, count, [largeEvery](int i) { return largeEvery > 0 && i % largeEvery == 0; });
}

} // namespace ferrow::bench
