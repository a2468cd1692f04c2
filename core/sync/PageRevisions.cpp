#include "sync/PageRevisions.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace ferrow {

namespace {

const QLatin1StringView revisionKey("revision");

// What the text of one row says of its revision: whether the key is there, and the
// number's text as written.
struct ScannedRow {
    bool found = false;
    QByteArrayView text;
};

// A forward-only reader over a body the JSON parser has already accepted; on anything
// unexpected it stops and the caller falls back to the parser's numbers.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : m_text(text)
    {
        if (m_text.startsWith("\xEF\xBB\xBF")) // a byte-order mark, which the parser skips too
            m_pos = 3;
    }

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

    // Skips one value of any kind; returns the text of a scalar (strings are never wanted,
    // so they come back empty).
    QByteArrayView value()
    {
        skipSpace();
        if (m_pos >= m_text.size()) {
            m_ok = false;
            return {};
        }
        const char c = m_text[m_pos];
        if (c == '"') {
            string();
            return {};
        }
        if (c == '{' || c == '[') {
            skipContainer();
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

    // The parser accepted the body, so counting brackets outside strings finds the end, at
    // any depth and without recursion.
    void skipContainer()
    {
        int depth = 0;
        while (m_ok && m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                string();
                continue;
            }
            ++m_pos;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return;
        }
        m_ok = false;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// A key as the parser reads it: escapes are rare, and only those need decoding.
bool isRevisionKey(QByteArrayView raw)
{
    if (!raw.contains('\\'))
        return raw == revisionKey;
    const QByteArray quoted = QByteArray("[\"") + raw.toByteArray() + QByteArray("\"]");
    return QJsonDocument::fromJson(quoted).array().at(0).toString() == revisionKey;
}

// The revision text of every row, in order; nothing when the scan gave up.
std::optional<QList<ScannedRow>> scan(QByteArrayView body)
{
    QList<ScannedRow> rows;
    Scanner scanner(body);
    scanner.expect('[');
    if (scanner.ok() && scanner.take(']'))
        return rows;
    do {
        ScannedRow row;
        scanner.expect('{');
        if (scanner.ok() && !scanner.take('}')) {
            do {
                const QByteArrayView key = scanner.string();
                scanner.expect(':');
                const QByteArrayView value = scanner.value();
                if (scanner.ok() && isRevisionKey(key))
                    row = {true, value}; // of a repeated key the last one counts, as in the parser
            } while (scanner.ok() && scanner.take(','));
            scanner.expect('}');
        }
        rows.append(row);
    } while (scanner.ok() && scanner.take(','));
    scanner.expect(']');
    if (!scanner.ok())
        return std::nullopt;
    return rows;
}

// The text's answer, when it is the text of the very value the parser read for the row.
std::optional<std::optional<qint64>> fromText(const ScannedRow &text, const QJsonValue &parsed)
{
    if (text.found != !parsed.isUndefined())
        return std::nullopt;
    if (!text.found)
        return std::optional<qint64>();
    const auto exact = PageRevisions::parse(text.text);
    if (exact && !(parsed.isDouble() && double(*exact) == parsed.toDouble()))
        return std::nullopt;
    return exact;
}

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

std::optional<qint64> PageRevisions::fromNumber(const QJsonValue &value)
{
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number < exactLimit) || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

QList<std::optional<qint64>> PageRevisions::read(QByteArrayView body, const QList<QJsonObject> &rows)
{
    const auto scanned = scan(body);
    const bool matched = scanned && scanned->size() == rows.size();
    QList<std::optional<qint64>> revisions;
    revisions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue parsed = rows[i].value(revisionKey);
        const auto exact = matched ? fromText((*scanned)[i], parsed) : std::nullopt;
        revisions.append(exact ? *exact : fromNumber(parsed));
    }
    return revisions;
}

} // namespace ferrow
