#include "RtfText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cctype>

namespace ferrow::RtfText {

namespace {

// Windows code page 1252, the RTF default: 0x80-0x9f differ from Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd, 0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178};

// Bytes 0x80 to 0x9f are looked up in the table; every other byte is taken as the code point of
// the same value.
QChar fromCp1252(uchar byte)
{
    if (byte >= 0x80 && byte < 0xa0)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(byte);
}

// A linear scan over a few dozen names, run for each control word that apply() does not handle
// earlier.
bool isHiddenDestination(QByteArrayView word)
{
    static constexpr const char *hidden[] = {
        "fonttbl", "colortbl", "stylesheet", "info",     "pict",         "object",     "header",
        "footer",  "headerl",  "headerr",    "footerl",  "footerr",      "themedata",  "datastore",
        "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "latentstyles",
        "colorschememapping", "fldinst", "filetbl", "revtbl", "pgdsctbl", "expandedcolortbl"};
    for (const char *name : hidden) {
        if (word == QByteArrayView(name))
            return true;
    }
    return false;
}

// Gives -1 for a non-hex character, which ends the \'hh escape early.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

struct Group {
    bool hidden = false;
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
};

// Caps the group stack so that a document of millions of opening braces cannot grow it without
// bound.
constexpr qsizetype kMaxDepth = 4096;

class Reader {
public:
    explicit Reader(QByteArrayView rtf) : m_in(rtf) {}

    QString run()
    {
        // The root group is never popped: a stray '}' at the top level is ignored.
        m_groups.push_back(Group{});
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                if (m_groups.size() < kMaxDepth)
                    m_groups.push_back(m_groups.back());
                else
                    ++m_overflow; // absurd nesting: stay in the current group, keep braces balanced
                break;
            case '}':
                if (m_overflow > 0)
                    --m_overflow;
                else if (m_groups.size() > 1)
                    m_groups.pop_back();
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            case '\n':
                break;
            default:
                text(fromCp1252(uchar(c)));
            }
        }
        return m_out;
    }

private:
    Group &group() { return m_groups.back(); }

    void text(QChar ch)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (!group().hidden)
            m_out.append(ch);
    }

    void controlSequence()
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        // A letter starts a control word; anything else is a one-character control symbol.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            controlWord();
            return;
        }
        ++m_pos;
        switch (c) {
        case '\'':
            hexByte();
            break;
        case '*':
            group().hidden = true; // an optional destination this reader does not know
            break;
        case '~':
            text(QChar(0x00a0));
            break;
        case '_':
            text(QChar(0x2011));
            break;
        case '\r':
        case '\n':
            text(QLatin1Char('\n'));
            break;
        case '-': // optional hyphen: invisible
            break;
        default: // \\ \{ \} and any other symbol stand for themselves
            text(QLatin1Char(c));
        }
    }

    void hexByte()
    {
        int value = 0;
        int digits = 0;
        // Reads at most two hex digits: "\'e9" gives 0xe9, "\'e" gives 0x0e, and "\'" followed by
        // a non-hex character emits nothing.
        while (digits < 2 && m_pos < m_in.size()) {
            const int d = hexValue(m_in[m_pos]);
            if (d < 0)
                break;
            value = value * 16 + d;
            ++digits;
            ++m_pos;
        }
        if (digits > 0)
            text(fromCp1252(uchar(value)));
    }

    void controlWord()
    {
        const qsizetype start = m_pos;
        // Words are capped at 32 letters, so a run of letters longer than that splits into two
        // words.
        while (m_pos < m_in.size() && m_pos - start < 32 && std::isalpha(uchar(m_in[m_pos])))
            ++m_pos;
        const QByteArrayView word = m_in.sliced(start, m_pos - start);
        std::optional<qint64> param;
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        qint64 value = 0;
        int digits = 0;
        while (m_pos < m_in.size() && std::isdigit(uchar(m_in[m_pos]))) {
            // Only the first ten digits count, which keeps the value well inside qint64. The
            // remaining digits are still consumed.
            if (digits < 10)
                value = value * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        if (digits > 0)
            param = negative ? -value : value;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiting space belongs to the word
        apply(word, param);
    }

    void apply(QByteArrayView word, std::optional<qint64> param)
    {
        // Unknown words are dropped without effect, apart from the space that ended them.
        if (word == "par" || word == "line" || word == "sect" || word == "row")
            text(QLatin1Char('\n'));
        else if (word == "tab" || word == "cell")
            text(QLatin1Char('\t'));
        else if (word == "uc")
            group().unicodeSkip = int(std::clamp<qint64>(param.value_or(1), 0, 16));
        else if (word == "u" && param)
            unicode(*param);
        else if (word == "emdash")
            text(QChar(0x2014));
        else if (word == "endash")
            text(QChar(0x2013));
        else if (word == "bullet")
            text(QChar(0x2022));
        else if (word == "lquote")
            text(QChar(0x2018));
        else if (word == "rquote")
            text(QChar(0x2019));
        else if (word == "ldblquote")
            text(QChar(0x201c));
        else if (word == "rdblquote")
            text(QChar(0x201d));
        else if (isHiddenDestination(word))
            group().hidden = true;
    }

    void unicode(qint64 value)
    {
        // \uN is a signed 16-bit UTF-16 code unit; surrogate pairs come as two words.
        if (value < 0)
            value += 65536;
        m_pendingSkip = 0;
        // A value below -65536 stays negative after the shift and emits nothing, but the fallback
        // skip is still set.
        if (value >= 0 && value <= 0xffff)
            text(QChar(char16_t(value)));
        m_pendingSkip = group().unicodeSkip;
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    QVarLengthArray<Group, 32> m_groups;
    qsizetype m_overflow = 0;
    int m_pendingSkip = 0;
    QString m_out;
};

// Trimmed both for the header test and before reading, so whitespace before "{\rtf" does not count
// as text.
QByteArrayView withoutLeadingSpace(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && QChar::isSpace(uchar(bytes[start])))
        ++start;
    return bytes.sliced(start);
}

} // namespace

bool isRtf(QByteArrayView bytes)
{
    return withoutLeadingSpace(bytes).startsWith("{\\rtf");
}

std::optional<QString> plainText(QByteArrayView rtf)
{
    if (!isRtf(rtf))
        return std::nullopt;
    return Reader(withoutLeadingSpace(rtf)).run();
}

} // namespace ferrow::RtfText
