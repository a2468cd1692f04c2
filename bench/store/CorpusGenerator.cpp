/*
 * Generates a seeded, random history of clipboard items. The constructor pads a fixed word list
 * with made-up words up to 20,000 entries and weights each entry by 1/(rank+1). The text builders
 * draw from that weighting and `make` wraps their text as an item. `next` rolls which kind of clip
 * to build, then makes its text unique. All draws share `m_random`, so one seed repeats the same
 * texts in the same order, but item ids come from QUuid and differ on every run.
 */
#include "CorpusGenerator.h"

#include "store/ContentHasher.h"

#include <QUuid>

#include <vector>

namespace ferrow::bench {
namespace {

// These lead the vocabulary, so they take the lowest ranks and the heaviest weights: "the" at rank
// 0 has weight 1 and "of" has 1/2.
const QStringList commonWords{
    u"the"_qs, u"of"_qs, u"and"_qs, u"to"_qs, u"in"_qs, u"is"_qs, u"that"_qs, u"for"_qs, u"it"_qs, u"with"_qs,
    u"this"_qs, u"on"_qs, u"be"_qs, u"are"_qs, u"from"_qs, u"have"_qs, u"not"_qs, u"at"_qs, u"by"_qs, u"there"_qs,
    u"their"_qs, u"then"_qs, u"they"_qs, u"these"_qs, u"thing"_qs, u"think"_qs, u"through"_qs, u"time"_qs,
    u"world"_qs, u"work"_qs, u"would"_qs, u"word"_qs, u"hello"_qs, u"meeting"_qs, u"project"_qs, u"release"_qs,
    u"server"_qs, u"client"_qs, u"password"_qs, u"address"_qs, u"tomorrow"_qs, u"café"_qs, u"über"_qs};

const QStringList codeLines{
    u"for (int i = 0; i < count; ++i) {"_qs, u"    total += values[i] * weight;"_qs, u"}"_qs,
    u"SELECT id, name FROM users WHERE active = 1;"_qs, u"const result = await fetch(url);"_qs,
    u"def handler(event, context):"_qs, u"    return {\"status\": 200}"_qs, u"if err != nil { return err }"_qs};

// Syllables make pronounceable rare words with shared prefixes.
QString syllableWord(std::mt19937_64 &random)
{
    // The range of `pick` (0 to 19) must match the 20 entries. With two to four syllables, the
    // same word can come up twice, and nothing removes duplicates.
    static const char *syllables[] = {"ka", "lo", "mi", "ten", "ra", "vo", "shi", "pre", "con", "dus", "bel", "tor",
                                      "qua", "zen", "fir", "gam", "hol", "jun", "nex", "ost"};
    std::uniform_int_distribution<int> count(2, 4), pick(0, 19);
    QString word;
    for (int i = count(random); i > 0; --i)
        word += QLatin1String(syllables[pick(random)]);
    return word;
}

} // namespace

CorpusGenerator::CorpusGenerator(quint64 seed)
    : m_random(seed)
{
    m_vocabulary = commonWords;
    while (m_vocabulary.size() < 20000)
        m_vocabulary << syllableWord(m_random);
    std::vector<double> weights;
    for (qsizetype rank = 0; rank < m_vocabulary.size(); ++rank)
        weights.push_back(1.0 / double(rank + 1));
    // discrete_distribution normalises the weights itself, so they need not sum to 1.
    m_zipf = std::discrete_distribution<qsizetype>(weights.begin(), weights.end());
}

QString CorpusGenerator::words(int count)
{
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << m_vocabulary.at(m_zipf(m_random));
    return picked.join(u' ');
}

QString CorpusGenerator::paragraph()
{
    std::uniform_int_distribution<int> length(30, 150);
    // Gives 30 to 150 Zipf-drawn words and a closing full stop.
    return words(length(m_random)) + u'.';
}

QString CorpusGenerator::code()
{
    std::uniform_int_distribution<int> lines(3, 30), pick(0, int(codeLines.size()) - 1);
    QStringList text;
    // Each of the 3 to 30 lines is a random snippet, a space, and one vocabulary word.
    for (int i = lines(m_random); i > 0; --i)
        text << codeLines.at(pick(m_random)) + u' ' + words(1);
    return text.join(u'\n');
}

QString CorpusGenerator::shortText()
{
    std::uniform_int_distribution<int> kind(0, 9), length(1, 8);
    std::uniform_int_distribution<quint64> number(0, 99'999'999);
    // Kind 0 (1 in 10) is a link, kind 1 (1 in 10) is a bare number, and the other eight in ten
    // are 1 to 8 words.
    switch (kind(m_random)) {
    case 0:
        // The two words become path segments, as in "the/world".
        return u"https://example.org/"_qs + words(2).replace(u' ', u'/') + u'/' + QString::number(number(m_random));
    case 1:
        return QString::number(number(m_random));
    default:
        return words(length(m_random));
    }
}

ClipboardItem CorpusGenerator::make(ContentType type, QString text)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The sequence is 0, and the size is the UTF-8 byte count of the text passed in.
    ClipboardItem item(id, 0, type, text, std::nullopt, std::nullopt, ContentHasher::hash(text), text.toUtf8().size(),
                       false, std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt, true);
    // Images keep the hash and size of the word they were given but carry no text.
    if (type == ContentType::Image) {
        item.text.reset();
        item.blobPath = id.toUpper() + u".png";
    } else if (type == ContentType::FileList) {
        item.filePaths = text.split(u'\n');
        // The "files:" prefix keeps a file list's hash apart from a text clip with the same
        // content.
        item.contentHash = ContentHasher::hash(QString(u"files:" + text));
    }
    return item;
}

ClipboardItem CorpusGenerator::next(Timestamp createdAt)
{
    std::uniform_int_distribution<int> roll(0, 9999);
    // The thresholds out of 10,000 give 60% short texts, 22% paragraphs, 10% code, 3% rich text,
    // 2.5% images, 2.3% file lists and 0.2% large texts.
    const int r = roll(m_random);
    ClipboardItem item = r < 6000   ? make(ContentType::Text, shortText())
        : r < 8200                  ? make(ContentType::Text, paragraph())
        : r < 9200                  ? make(ContentType::Text, code())
        : r < 9500                  ? make(ContentType::RichText, paragraph())
        : r < 9750                  ? make(ContentType::Image, words(1))
        : r < 9980                  ? make(ContentType::FileList, u"/home/me/"_qs + words(1) + u".pdf")
                                    : make(ContentType::Text, paragraph().repeated(200)); // a log or dump, ~150 KB
    // Every clip is distinct content, like a history after de-duplication.
    if (item.text && item.contentType != ContentType::FileList) {
        // Images (text reset) and file lists are skipped. Other clips get a base-36 suffix from a
        // raw 64-bit draw, and the hash is recomputed from it.
        item.text = *item.text + u' ' + QString::number(quint64(m_random()), 36);
        item.contentHash = ContentHasher::hash(*item.text);
    }
    item.createdAt = item.updatedAt = createdAt;
    return item;
}

} // namespace ferrow::bench
