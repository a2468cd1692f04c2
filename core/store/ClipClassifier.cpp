#include "ClipClassifier.h"

#include "store/ClassifierPattern.h"
#include "store/ClipboardItem.h"
#include "store/GraphemeText.h"
#include "support/GraphemeBreaks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ferrow::ClipClassifier {

namespace {

// Colour, e-mail and number rules apply to short texts only (user-perceived characters).
constexpr qsizetype shortTextLimit = 64;
constexpr qsizetype longestLink = 4096;

using detail::compiled;

// Possessive label quantifiers give the same matches as plain ones (a label cannot contain
// "." or "@") but keep long hostile input from backtracking.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression re = compiled(
        QStringLiteral("^[A-Z0-9._%+-]++@[A-Z0-9-]++(\\.[A-Z0-9-]++)*\\.[A-Z]{2,}$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re =
        compiled(QStringLiteral("^[-+]?[$€£¥]?\\s?(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d+)?%?$"));
    return re;
}

// Lower-cases only the head of a long text. Lower-casing maps each character on its own and
// never shortens it, so the head as long as the prefix decides.
bool startsWithLowerCased(QStringView text, QStringView prefix)
{
    return text.left(prefix.size()).toString().toLower().startsWith(prefix);
}

// Over code points, without a copy of the text.
template<typename Test>
bool containsCodePoint(QStringView text, Test test)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (test(pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode())))
            return true;
        i += pair ? 1 : 0;
    }
    return false;
}

bool containsWhitespace(QStringView text)
{
    return containsCodePoint(text, [](char32_t c) { return QChar::isSpace(c); });
}

bool hasNumericCharacter(QStringView text)
{
    return containsCodePoint(text, [](char32_t c) { return QChar::isNumber(c); });
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A decimal floating-point number, as written in CSS colour components; finite values only.
std::optional<double> decimal(QStringView piece)
{
    // Characters outside Latin-1 become "?", which no number contains.
    QByteArray ascii = piece.toLatin1();
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.cbegin(), ascii.cend(), value, std::chars_format::general);
    if (ascii.isEmpty() || error != std::errc() || end != ascii.cend() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> alphaComponent(QStringView piece)
{
    const bool percent = piece.endsWith(u'%');
    const std::optional<double> number = decimal(percent ? piece.chopped(1) : piece);
    if (!number)
        return std::nullopt;
    const double alpha = percent ? *number / 100 : *number;
    if (alpha < 0 || alpha > 1)
        return std::nullopt;
    return alpha;
}

QList<QStringView> rgbComponents(QStringView inner)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] != u',' && inner[i] != u'/' && inner[i] != u' ')
            continue;
        if (i > start)
            pieces.append(inner.mid(start, i - start));
        start = i + 1;
    }
    return pieces;
}

std::optional<QString> emailOfTrimmed(QStringView trimmed)
{
    QStringView candidate = trimmed.trimmed();
    if (startsWithLowerCased(candidate, u"mailto:"))
        candidate = candidate.mid(7);
    if (!emailPattern().match(candidate).hasMatch())
        return std::nullopt;
    return candidate.toString();
}

// The whole-text checks come after the prefix test, which rejects most texts at once.
std::optional<QUrl> urlOfTrimmed(QStringView trimmed, GraphemeText &graphemes)
{
    QString candidate;
    if (startsWithLowerCased(trimmed, u"http://") || startsWithLowerCased(trimmed, u"https://"))
        candidate = trimmed.toString();
    else if (startsWithLowerCased(trimmed, u"www."))
        candidate = QStringLiteral("https://") + trimmed;
    else
        return std::nullopt;
    if (graphemes.hasMoreThan(longestLink) || containsWhitespace(trimmed))
        return std::nullopt;

    const QUrl link(candidate, QUrl::TolerantMode);
    if (!link.isValid())
        return std::nullopt;
    const QString host = link.host();
    if (host.isEmpty() || (!host.contains(u'.') && host != u"localhost"))
        return std::nullopt;
    return link;
}

// A match needs a decimal digit, so the pattern, anchored and failing early on most texts,
// goes before the scan for a numeric character.
bool isShortNumber(QStringView trimmed, GraphemeText &graphemes)
{
    if (trimmed.isEmpty() || graphemes.hasMoreThan(32))
        return false;
    return numberPattern().match(trimmed).hasMatch() && hasNumericCharacter(trimmed);
}

// The rules in order, over the text without its outer white space.
ClipKind kindOfTrimmed(QStringView trimmed, GraphemeText &graphemes)
{
    if (trimmed.isEmpty())
        return ClipKind::Text;
    if (!graphemes.hasMoreThan(shortTextLimit)) {
        if (color(trimmed))
            return ClipKind::Color;
        if (emailOfTrimmed(trimmed))
            return ClipKind::Email;
        if (isShortNumber(trimmed, graphemes))
            return ClipKind::Number;
    }
    if (urlOfTrimmed(trimmed, graphemes))
        return ClipKind::Link;
    if (detail::looksLikeCode(graphemes))
        return ClipKind::Code;
    return ClipKind::Text;
}

} // namespace

ClipKind kind(const ClipboardItem &item)
{
    switch (item.contentType) {
    case ContentType::Image:
        return ClipKind::Image;
    case ContentType::FileList:
        return ClipKind::Files;
    case ContentType::Text:
    case ContentType::RichText:
        break;
    }
    return kind(item.text ? QStringView(*item.text) : QStringView());
}

// Segments the text once for every length rule.
ClipKind kind(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    GraphemeText graphemes(trimmed);
    return kindOfTrimmed(trimmed, graphemes);
}

// The rules read a text from its first character after the leading white space, at most
// codeSampleLength clusters on (the short-text and link rules stop far sooner). Every
// cluster boundary inside the start is final and only its last cluster may go on in a
// longer text, so one cluster more than that leaves nothing to read beyond the start.
// A start of a start decides every text the start does, so the start of text of one code
// unit a character, as most is, is segmented only as far as the rules read.
std::optional<ClipKind> kindOfStart(QStringView start)
{
    constexpr qsizetype deciding = detail::codeSampleLength + 2;
    const QStringView trimmed = start.trimmed();
    for (const QStringView candidate : {trimmed.left(GraphemeBreaks::pairSafeLength(trimmed, deciding)), trimmed}) {
        const QStringView within = candidate.trimmed();
        GraphemeText graphemes(within);
        const ClipKind kind = kindOfTrimmed(within, graphemes);
        if (graphemes.hasMoreThan(detail::codeSampleLength + 1))
            return kind;
        if (candidate.size() == trimmed.size())
            break;
    }
    return std::nullopt;
}

std::optional<ClipColor> color(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(u'#'))
        return hexColor(trimmed.mid(1));
    if (startsWithLowerCased(trimmed, u"rgb"))
        return rgbColor(trimmed.toString().toLower());
    return std::nullopt;
}

std::optional<QString> email(QStringView text)
{
    return emailOfTrimmed(text.trimmed());
}

std::optional<QUrl> url(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    GraphemeText graphemes(trimmed);
    return urlOfTrimmed(trimmed, graphemes);
}


std::optional<ClipColor> hexColor(QStringView digits)
{
    const qsizetype count = digits.size();
    if ((count != 3 && count != 6 && count != 8) || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    // "#123" reads as an issue or ticket number, not a colour.
    if (count == 3 && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;

    QString expanded = digits.toString();
    if (count == 3) {
        const QChar doubled[] = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
        expanded = QString(doubled, 6);
    }
    const quint32 value = expanded.toUInt(nullptr, 16);
    const auto byte = [value](int shift) { return ((value >> shift) & 0xFF) / 255.0; };
    if (expanded.size() == 8)
        return ClipColor{byte(24), byte(16), byte(8), byte(0)};
    return ClipColor{byte(16), byte(8), byte(0), 1.0};
}

std::optional<ClipColor> rgbColor(QStringView text)
{
    const qsizetype open = text.indexOf(u'(');
    if (open < 0 || !text.endsWith(u')'))
        return std::nullopt;
    QStringView name = text.left(open);
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
        name = name.mid(1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
        name.chop(1);
    if (name != u"rgb" && name != u"rgba")
        return std::nullopt;

    const QList<QStringView> pieces = rgbComponents(text.mid(open + 1, text.size() - open - 2));
    if (pieces.size() != 3 && pieces.size() != 4)
        return std::nullopt;
    double channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> value = decimal(pieces[i]);
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        channels[i] = *value / 255;
    }
    const std::optional<double> alpha = pieces.size() == 4 ? alphaComponent(pieces[3]) : 1.0;
    if (!alpha)
        return std::nullopt;
    return ClipColor{channels[0], channels[1], channels[2], *alpha};
}

bool isNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    GraphemeText graphemes(trimmed);
    return isShortNumber(trimmed, graphemes);
}

} // namespace ferrow::ClipClassifier
