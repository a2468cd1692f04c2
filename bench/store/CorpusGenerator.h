#pragma once

#include "store/ClipboardItem.h"

#include <QStringList>

#include <random>

namespace ferrow::bench {

// A seeded stream of clips that looks like a clipboard history: mostly short texts
// (words, links, numbers), some paragraphs and code, a few images and file lists, and
// rare large texts. Words follow a Zipf-like curve over a fixed vocabulary, so common
// prefixes match thousands of clips and rare words a handful. Same seed, same corpus.
class CorpusGenerator {
public:
    explicit CorpusGenerator(quint64 seed);

    // The next clip, sequence 0 (capture or the loader assigns it), created at `createdAt`.
    ClipboardItem next(Timestamp createdAt);

    // A word of the vocabulary by rank: 0 is the most common.
    const QString &word(qsizetype rank) const { return m_vocabulary.at(rank); }
    qsizetype vocabularySize() const { return m_vocabulary.size(); }

private:
    QString words(int count);
    QString paragraph();
    QString code();
    QString shortText();
    ClipboardItem make(ContentType type, QString text);

    std::mt19937_64 m_random;
    QStringList m_vocabulary;
    std::discrete_distribution<qsizetype> m_zipf;
};

} // namespace ferrow::bench
