#include "sync/RecoveryKey.h"

#include <QTextBoundaryFinder>

#include <sodium.h>

#include <array>

using namespace Qt::StringLiterals;

namespace ferrow::RecoveryKey {

namespace {

constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int symbolsPerGroup = 4;
constexpr int notASymbol = -1;

// 5-bit value of every ASCII character, notASymbol elsewhere. O, I and L are not in
// the alphabet but are read as the digits they are mistaken for.
constexpr std::array<int, 128> symbolValues = [] {
    std::array<int, 128> values{};
    values.fill(notASymbol);
    for (int i = 0; i < 32; ++i)
        values[size_t(alphabet[i])] = i;
    values['O'] = 0;
    values['I'] = 1;
    values['L'] = 1;
    return values;
}();

char32_t firstCodePoint(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The symbol value of a user-perceived character; a letter with a combining mark is
// one character and no symbol.
int symbolValue(QStringView character)
{
    if (character.size() != 1 || character[0].unicode() >= symbolValues.size())
        return notASymbol;
    return symbolValues[character[0].unicode()];
}

bool isSkipped(QStringView character)
{
    return QChar::isSpace(firstCodePoint(character)) || character == u"-";
}

// Collects the bytes that 5-bit symbols spell, most significant bit first.
class ByteCollector {
public:
    ~ByteCollector() { sodium_memzero(m_bytes.data(), m_bytes.size()); }

    void add(int symbol)
    {
        // At most 7 bits stay pending, so 12 bits of accumulator suffice.
        m_bits = ((m_bits << 5) | quint32(symbol)) & 0xfff;
        m_pending += 5;
        if (m_pending >= 8) {
            m_pending -= 8;
            if (m_count < qsizetype(m_bytes.size()))
                m_bytes[size_t(m_count)] = static_cast<unsigned char>(m_bits >> m_pending);
            ++m_count;
        }
    }

    qsizetype count() const { return m_count; }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes.data(), m_bytes.size()); }

private:
    std::array<unsigned char, MasterKey::length> m_bytes{};
    quint32 m_bits = 0;
    int m_pending = 0;
    qsizetype m_count = 0;
};

} // namespace

Failure::Failure(Kind kind, QString character, qsizetype byteCount, QString description)
    : ferrow::Failure(std::move(description))
    , m_kind(kind)
    , m_character(std::move(character))
    , m_byteCount(byteCount)
{
}

Failure Failure::badCharacter(const QString &character)
{
    return Failure(Kind::badCharacter, character, 0, u"'"_s + character + u"' is not part of a recovery key."_s);
}

Failure Failure::wrongLength(qsizetype byteCount)
{
    return Failure(Kind::wrongLength, QString(), byteCount,
                   u"A recovery key decodes to 32 bytes, this one gave %1."_s.arg(byteCount));
}

QString encode(const MasterKey &key)
{
    QString text;
    text.reserve(64);
    int symbols = 0;
    const auto append = [&](quint32 value) {
        if (symbols > 0 && symbols % symbolsPerGroup == 0)
            text += u'-';
        text += QLatin1Char(alphabet[value & 0x1f]);
        ++symbols;
    };
    quint32 bits = 0;
    int pending = 0;
    for (const unsigned char byte : key.bytes()) {
        // At most 4 bits stay pending, so 12 bits of accumulator suffice.
        bits = ((bits << 8) | byte) & 0xfff;
        for (pending += 8; pending >= 5; pending -= 5)
            append(bits >> (pending - 5));
    }
    if (pending > 0)
        append(bits << (5 - pending));
    return text;
}

MasterKey decode(QStringView text)
{
    // Full Unicode upper-casing first, so that lower-case o, i and l read as 0 and 1.
    const QString upper = text.toString().toUpper();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, upper);
    ByteCollector collector;
    for (qsizetype start = 0, end = graphemes.toNextBoundary(); end != -1;
         start = end, end = graphemes.toNextBoundary()) {
        const QStringView character = QStringView(upper).sliced(start, end - start);
        if (isSkipped(character))
            continue;
        const int value = symbolValue(character);
        if (value == notASymbol)
            throw Failure::badCharacter(character.toString());
        collector.add(value);
    }
    if (collector.count() != MasterKey::length)
        throw Failure::wrongLength(collector.count());
    return *MasterKey::fromBytes(collector.bytes());
}

} // namespace ferrow::RecoveryKey
