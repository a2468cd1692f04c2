#include "RealtimeProtocolEnvelope.h"

#include <tuple>

namespace ferrow::RealtimeProtocol {

namespace {

// QJsonDocument refuses text nested deeper than this; the top-level object counts as one.
constexpr int maximumDepth = 1024;

// One pass over the text. Recursion is bounded by maximumDepth, a few dozen kilobytes of
// stack at most.
class EnvelopeReader {
public:
    explicit EnvelopeReader(QStringView text)
        : m_at(text.utf16())
        , m_end(text.utf16() + text.size())
    {
    }

    std::optional<Envelope> read()
    {
        if (m_at != m_end && *m_at == u'\xfeff')
            ++m_at; // the document skips a leading byte-order mark too
        skipSpace();
        Envelope envelope;
        if (!eat(u'{') || !object(1, &envelope))
            return std::nullopt;
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return envelope;
    }

private:
    // After the opening brace. With `envelope`, the members "event" and "topic" are kept.
    bool object(int depth, Envelope *envelope)
    {
        skipSpace();
        if (eat(u'}'))
            return true;
        for (;;) {
            skipSpace();
            QString key;
            if (!string(envelope ? &key : nullptr))
                return false;
            skipSpace();
            if (!eat(u':'))
                return false;
            skipSpace();
            if (!value(depth, envelope ? memberOf(*envelope, key) : nullptr))
                return false;
            skipSpace();
            if (eat(u'}'))
                return true;
            if (!eat(u','))
                return false;
        }
    }

    // After the opening bracket.
    bool array(int depth)
    {
        skipSpace();
        if (eat(u']'))
            return true;
        for (;;) {
            skipSpace();
            if (!value(depth, nullptr))
                return false;
            skipSpace();
            if (eat(u']'))
                return true;
            if (!eat(u','))
                return false;
        }
    }

    // `depth` is that of the enclosing container. With `member`, a string value is kept
    // there and any other value leaves it absent.
    bool value(int depth, std::optional<QString> *member)
    {
        if (member)
            member->reset();
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case u'"': {
            if (!member)
                return string(nullptr);
            QString text;
            if (!string(&text, LeadingMark::Drop))
                return false;
            *member = std::move(text);
            return true;
        }
        case u'{':
            ++m_at;
            return depth < maximumDepth && object(depth + 1, nullptr);
        case u'[':
            ++m_at;
            return depth < maximumDepth && array(depth + 1);
        case u't':
            return word(u"true");
        case u'f':
            return word(u"false");
        case u'n':
            return word(u"null");
        default:
            return number();
        }
    }

    // The document decodes a string value without escapes in one piece, which drops a
    // leading byte-order mark; keys and other strings keep theirs.
    enum class LeadingMark { Keep, Drop };

    // Decoded into `text` when given; the long strings of a record are only stepped over.
    bool string(QString *text, LeadingMark mark = LeadingMark::Keep)
    {
        if (!eat(u'"'))
            return false;
        bool escaped = false;
        for (;;) {
            const char16_t *run = m_at;
            m_at = stringRunEnd();
            if (text)
                text->append(QStringView(run, m_at));
            if (m_at == m_end)
                return false;
            if (*m_at++ == u'"')
                break;
            if (!escape(text))
                return false;
            escaped = true;
        }
        if (text && mark == LeadingMark::Drop && !escaped && text->startsWith(QChar(0xfeff)))
            text->remove(0, 1);
        return true;
    }

    // The next quote or backslash, else the end. Vectorised searches rather than a loop
    // over the characters, as a record's hex text is most of a message; the quote found
    // is kept for the runs that follow the escapes before it.
    const char16_t *stringRunEnd()
    {
        if (!m_nextQuote || m_nextQuote < m_at) {
            const qsizetype quote = QStringView(m_at, m_end).indexOf(u'"');
            m_nextQuote = quote < 0 ? m_end : m_at + quote;
        }
        const qsizetype backslash = QStringView(m_at, m_nextQuote).indexOf(u'\\');
        return backslash < 0 ? m_nextQuote : m_at + backslash;
    }

    // After the backslash.
    bool escape(QString *text)
    {
        if (m_at == m_end)
            return false;
        char16_t unit = *m_at++;
        switch (unit) {
        case u'b':
            unit = u'\b';
            break;
        case u'f':
            unit = u'\f';
            break;
        case u'n':
            unit = u'\n';
            break;
        case u'r':
            unit = u'\r';
            break;
        case u't':
            unit = u'\t';
            break;
        case u'u':
            if (!hexUnit(&unit))
                return false;
            break;
        default:
            // Any other character stands for itself in the document if it is one byte of
            // the text's UTF-8 form: ASCII, or an unpaired surrogate, which that form writes
            // as "?". After a multibyte character the document's UTF-8 reading fails.
            if (QChar::isSurrogate(unit)) {
                if (QChar::isHighSurrogate(unit) && m_at != m_end && QChar::isLowSurrogate(*m_at))
                    return false;
                unit = u'?';
            } else if (unit >= 0x80) {
                return false;
            }
        }
        if (text)
            text->append(QChar(unit));
        return true;
    }

    bool hexUnit(char16_t *unit)
    {
        if (m_end - m_at < 4)
            return false;
        *unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = *m_at++;
            int digit = 0;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return false;
            *unit = char16_t(*unit << 4 | digit);
        }
        return true;
    }

    // The document's number grammar (an optional minus, "0" or digits, an optional
    // fraction and exponent, each part's digits optional), then its check that the
    // text converts: "-", "1e" and "1e999" are refused.
    bool number()
    {
        const char16_t *start = m_at;
        eat(u'-');
        if (!eat(u'0'))
            skipDigits();
        if (eat(u'.'))
            skipDigits();
        if (eat(u'e') || eat(u'E')) {
            if (!eat(u'+'))
                eat(u'-');
            skipDigits();
        }
        if (m_at == m_end)
            return false; // a number cannot end the text: the closing brace is missing
        bool ok = false;
        std::ignore = QStringView(start, m_at).toDouble(&ok);
        return ok;
    }

    void skipDigits()
    {
        while (m_at != m_end && *m_at >= u'0' && *m_at <= u'9')
            ++m_at;
    }

    bool word(QStringView expected)
    {
        if (QStringView(m_at, m_end).startsWith(expected)) {
            m_at += expected.size();
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == u' ' || *m_at == u'\t' || *m_at == u'\n' || *m_at == u'\r'))
            ++m_at;
    }

    bool eat(char16_t c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    static std::optional<QString> *memberOf(Envelope &envelope, const QString &key)
    {
        if (key == u"event")
            return &envelope.event;
        if (key == u"topic")
            return &envelope.topic;
        return nullptr;
    }

    const char16_t *m_at;
    const char16_t *m_end;
    const char16_t *m_nextQuote = nullptr;
};

} // namespace

std::optional<Envelope> readEnvelope(QStringView text)
{
    return EnvelopeReader(text).read();
}

} // namespace ferrow::RealtimeProtocol
