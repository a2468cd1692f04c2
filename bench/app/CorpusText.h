#pragma once

#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "store/CorpusGenerator.h"
#include "support/Timestamp.h"

#include <QString>
#include <QUuid>

#include <random>

// Large texts for the storage benchmarks, from the corpus's vocabulary.
namespace ferrow::bench {

// About 1 MB of words, as a log or a document is.
inline QString megabyteText(CorpusGenerator &corpus, std::mt19937_64 &random)
{
    std::uniform_int_distribution<qsizetype> rank(0, corpus.vocabularySize() - 1);
    QString text;
    text.reserve(1'000'100);
    while (text.size() < 1'000'000)
        text += corpus.word(rank(random) % (rank(random) + 1)) + u' ';
    return text;
}

// A text clip copied now, as capture would record it.
inline ClipboardItem textClip(const QString &text)
{
    const Timestamp now = Timestamp::now();
    return ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, ContentType::Text, text, std::nullopt,
                         std::nullopt, ContentHasher::hash(text), text.toUtf8().size(), false, std::nullopt,
                         std::nullopt, std::nullopt, now, now, std::nullopt, true);
}

} // namespace ferrow::bench
