#include "sync/PageRevisions.h"

#include <limits>

namespace ferrow {

namespace {

// A forward-only reader over a body the JSON parser has already accepted; on anything
// unexpected it stops and the caller gives up on the whole page.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : m_text(text) {}

    bool ok() const { return m_ok; }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!take(c))
            m_ok = false;
    }

    // A string's raw text between its quotes, escapes left as written.
    QByteArrayView string()
    {
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
            m_ok = false;
            return {};
        }
        const qsizetype start = ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"')
            m_pos += m_text[m_pos] == '\\' ? 2 : 1;
        if (m_pos >= m_text.size()) {
            m_ok = false;
            return {};
        }
        return m_text.sliced(start, m_pos++ - start);
    }

    // Skips one value of any kind; returns the text of a scalar (strings without quotes
    // are never wanted, so they come back empty).
    QByteArrayView value(int depth = 0)
    {
        skipSpace();
        if (m_pos >= m_text.size() || depth > 512) {
            m_ok = false;
            return {};
        }
        const char c = m_text[m_pos];
        if (c == '"') {
            string();
            return {};
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            if (take(close))
                return {};
            do {
                if (c == '{') {
                    string();
                    expect(':');
                }
                value(depth + 1);
            } while (m_ok && take(','));
            expect(close);
            return {};
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !isSpace(m_text[m_pos]) && m_text[m_pos] != ','
               && m_text[m_pos] != '}' && m_text[m_pos] != ']')
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

std::optional<qint64> PageRevisions::parse(QByteArrayView digits)
{
    // 19 digits reach 9223372036854775807; longer or leading signs are never a revision.
    if (digits.isEmpty() || digits.size() > 19)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QList<std::optional<qint64>> PageRevisions::read(QByteArrayView body)
{
    QList<std::optional<qint64>> revisions;
    Scanner scanner(body);
    scanner.expect('[');
    if (!scanner.ok() || scanner.take(']'))
        return revisions;
    do {
        std::optional<qint64> revision;
        scanner.expect('{');
        if (scanner.ok() && !scanner.take('}')) {
            do {
                const QByteArrayView key = scanner.string();
                scanner.expect(':');
                const QByteArrayView value = scanner.value();
                if (key == "revision")
                    revision = parse(value);
            } while (scanner.ok() && scanner.take(','));
            scanner.expect('}');
        }
        revisions.append(revision);
    } while (scanner.ok() && scanner.take(','));
    scanner.expect(']');
    if (!scanner.ok())
        return {};
    return revisions;
}

} // namespace ferrow
