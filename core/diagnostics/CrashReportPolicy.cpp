#include "CrashReportPolicy.h"

#include "support/GraphemeBreaks.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace ferrow::CrashReportPolicy {

namespace {

const QString redactedText = QStringLiteral("<redacted>");
const QString ellipsis = QStringLiteral("…");
constexpr int maxPasses = 6;
// Longer texts are cut before the rules run: the rules are linear, but a crash message can
// be megabytes, and only its first few hundred characters are ever sent.
constexpr qsizetype maxInputLength = 64 * 1024;
// What the rules write in place of what they hide; a cut through one would show half of it.
constexpr std::array<QStringView, 4> markers{u"<redacted>", u"<email>", u"<token>", u"<user>"};

// Patterns are compiled once per thread: QRegularExpression is reentrant, not thread-safe,
// and the before-send hook may run on any thread.
struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

Rule rule(const QString &pattern, const QString &replacement)
{
    return {QRegularExpression(pattern), replacement};
}

// Applied in this order, each to the result of the one before. Link credentials go before
// the e-mail rule: "user:secret@host.tld" would otherwise become "user:<email>" and keep
// the user name. The e-mail rule starts only where a run of local-part characters starts
// (or where the previous match ended): every start inside a run reaches the same "@" and
// the same domain, so the result is unchanged while long runs stay linear instead of
// quadratic.
const std::array<Rule, 6> &textRules()
{
    thread_local const std::array<Rule, 6> rules{
        rule(QStringLiteral("\"[^\"]*\""), QStringLiteral("\"<redacted>\"")),
        rule(QStringLiteral("'[^']*'"), QStringLiteral("'<redacted>'")),
        rule(QStringLiteral("(https?://)[^/?#\\s]*@"), QStringLiteral("$1")),
        rule(QStringLiteral("(?:\\G|(?<![A-Za-z0-9._%+-]))[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"),
             QStringLiteral("<email>")),
        // The host stops at "?" and "#" too, so a link without a path loses its query and fragment.
        rule(QStringLiteral("(https?://[^/?#\\s]+)[/?#]\\S*"), QStringLiteral("$1/<redacted>")),
        rule(QStringLiteral("[A-Za-z0-9+/=_-]{32,}"), QStringLiteral("<token>")),
    };
    return rules;
}

// Other users' home folders: the macOS form and the Linux one.
const std::array<Rule, 2> &userRules()
{
    thread_local const std::array<Rule, 2> rules{
        rule(QStringLiteral("/Users/[^/\\s\"']+"), QStringLiteral("/Users/<user>")),
        rule(QStringLiteral("/home/[^/\\s\"']+"), QStringLiteral("/home/<user>")),
    };
    return rules;
}

QString expandTemplate(const QString &replacementTemplate, const QRegularExpressionMatch &match)
{
    QString out;
    for (qsizetype i = 0; i < replacementTemplate.size(); ++i) {
        const QChar c = replacementTemplate.at(i);
        if (c == u'$' && i + 1 < replacementTemplate.size() && replacementTemplate.at(i + 1).isDigit()) {
            out += match.captured(replacementTemplate.at(i + 1).digitValue());
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// nullopt when the engine gave up while matching (match or recursion limit). One global
// match, not a match per offset: each fresh match checks the whole text's encoding again,
// which makes many matches in a long text quadratic.
std::optional<QString> substitute(const QString &text, const QRegularExpression &re, const QString &replacement)
{
    if (!re.isValid())
        return text;
    QString out;
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator matches = re.globalMatch(text);
    if (!matches.isValid())
        return std::nullopt;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!match.isValid())
            return std::nullopt;
        out += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        out += expandTemplate(replacement, match);
        copiedUpTo = match.capturedEnd();
    }
    out += QStringView(text).mid(copiedUpTo);
    return out;
}

std::optional<QString> applyRules(QString text, const auto &rules)
{
    for (const Rule &rule : rules) {
        std::optional<QString> next = substitute(text, rule.pattern, rule.replacement);
        if (!next)
            return std::nullopt;
        text = std::move(*next);
    }
    return text;
}

// A character that can continue a file-name component: where one follows, the home folder
// is only the start of another name ("/home/al" inside "/home/alice").
bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || QStringView(u"._-+~@%").contains(c);
}

QString replaceHome(const QString &text, const QString &home)
{
    if (home.isEmpty() || home == u"/")
        return text;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(home); at >= 0; at = text.indexOf(home, at + 1)) {
        if (at < from)
            continue;
        const qsizetype end = at + home.size();
        if (end < text.size() && continuesName(text.at(end)))
            continue;
        out += QStringView(text).mid(from, at - from);
        out += u'~';
        from = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

std::optional<QString> pathRules(const QString &text, const QString &home)
{
    return applyRules(replaceHome(text, home), userRules());
}

std::optional<QString> allRules(const QString &text, const QString &home)
{
    std::optional<QString> quoted = applyRules(text, textRules());
    if (!quoted)
        return std::nullopt;
    return pathRules(*quoted, home);
}

// The engine refuses text with lone surrogates; each becomes "?" so such a text is still
// redacted rather than withheld whole.
QString wellFormed(const QString &text)
{
    return text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8());
}

QString normalizedHome(QString home)
{
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home == u"/" ? QString() : home;
}

// Whether a cut at `at` would end the text inside a marker.
bool splitsMarker(QStringView text, qsizetype at)
{
    for (QStringView marker : markers) {
        // Only an occurrence that starts before `at` and ends after it fits this window.
        const qsizetype from = std::max<qsizetype>(0, at - marker.size() + 1);
        if (text.mid(from, at - from + marker.size() - 1).contains(marker))
            return true;
    }
    return false;
}

// The text cut at `at` followed by "…", when the rules leave that alone; else nothing.
std::optional<QString> cutAt(const QString &text, qsizetype at, const QString &home)
{
    if (splitsMarker(text, at))
        return std::nullopt;
    const QString candidate = text.left(at) + ellipsis;
    const std::optional<QString> again = allRules(candidate, home);
    if (!again)
        return redactedText;
    return *again == candidate ? std::optional(candidate) : std::nullopt;
}

// Cuts to at most maxMessageLength clusters and maxMessageUnits code units, plus "…". A cut
// through a redaction ("/Users/<us…", "https://host/<red…") would be expanded again by a
// second pass, and one through a marker shows half of it, so the cut moves back cluster by
// cluster until neither happens.
QString cut(const QString &text, const QString &home)
{
    GraphemeBreaks breaks(text);
    QList<qsizetype> ends;
    qsizetype at = breaks.next();
    for (; at > 0 && at <= maxMessageUnits && ends.size() <= maxMessageLength; at = breaks.next())
        ends.append(at);
    if (at < 0 && ends.size() <= maxMessageLength)
        return text;
    // A first cluster longer than the unit cap is cut between two of its code points.
    if (ends.isEmpty())
        ends.append(GraphemeBreaks::pairSafeLength(text, maxMessageUnits));
    for (qsizetype k = std::min<qsizetype>(ends.size(), maxMessageLength) - 1; k >= 0; --k) {
        if (std::optional<QString> candidate = cutAt(text, ends[k], home))
            return *candidate;
    }
    return ellipsis;
}

// The whitespace of the rules' patterns: \s without Unicode properties is ASCII's alone.
bool isRuleSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The longest prefix of at most maxInputLength units that the rules see as they would see it
// inside the whole text. Every rule but the quote and home rules stays within a word, so the
// prefix ends after a space; quotes pair left to right (apostrophes only outside double-quoted
// strings), so it ends outside any quoted string; and the home folder may hold spaces, so it
// ends outside each of its occurrences. A word, quote or home folder that the limit cuts
// could have been redacted whole, so none of it is kept. `text` runs on past the limit by the
// home folder's length, so an occurrence that starts before the limit is seen whole.
qsizetype safeInputLength(QStringView text, const QString &home)
{
    // Occurrences of the home folder that start before the limit, overlapping ones included.
    qsizetype nextHome = home.isEmpty() ? -1 : text.indexOf(home);
    qsizetype homeEnd = 0;
    bool inDouble = false;
    bool inSingle = false;
    qsizetype safe = 0;
    for (qsizetype at = 1; at <= maxInputLength; ++at) {
        const QChar c = text[at - 1];
        if (c == u'"')
            inDouble = !inDouble;
        else if (c == u'\'' && !inDouble)
            inSingle = !inSingle;
        for (; nextHome >= 0 && nextHome < at; nextHome = text.indexOf(home, nextHome + 1))
            homeEnd = std::max(homeEnd, nextHome + home.size());
        if (isRuleSpace(c) && !inDouble && !inSingle && at >= homeEnd)
            safe = at;
    }
    return safe;
}

// The first maxInputLength code units at most, well formed, cut where nothing that the whole
// text would have had redacted can pass (see safeInputLength). What the cut withholds before
// the limit becomes "<redacted>"; the ellipsis says that the text goes on. Only what the cut
// reads is made well formed: the limit, and a home folder that starts before it.
QString bounded(const QString &text, const QString &home)
{
    if (text.size() <= maxInputLength)
        return wellFormed(text);
    const QString read = wellFormed(text.left(maxInputLength + home.size()));
    const qsizetype length = safeInputLength(read, home);
    return read.left(length) + (length < maxInputLength ? redactedText : QString()) + ellipsis;
}

} // namespace

QString currentHomeDirectory()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // Not QDir::homePath(): it answers "/" when HOME is unset, and every "/" would become "~".
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        QByteArray buffer(size > 0 ? size : 16384, '\0');
        passwd entry{};
        passwd *found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = QString::fromLocal8Bit(found->pw_dir);
    }
    return normalizedHome(home);
}

QString redact(const QString &text)
{
    return redact(text, currentHomeDirectory());
}

QString redact(const QString &text, const QString &homeDirectory)
{
    // One pass can leave something a rule would take: the home folder turned into "~" right
    // after "https://" makes a new link host. So the rules run again until nothing changes;
    // a text that still changes after a few passes is not passed on at all.
    const QString home = normalizedHome(homeDirectory);
    QString current = bounded(text, home);
    for (int pass = 0; pass < maxPasses; ++pass) {
        std::optional<QString> next = allRules(current, home);
        if (!next)
            return redactedText;
        if (*next == current)
            return cut(current, home);
        current = std::move(*next);
    }
    return redactedText;
}

QString scrubPaths(const QString &text)
{
    return scrubPaths(text, currentHomeDirectory());
}

QString scrubPaths(const QString &text, const QString &homeDirectory)
{
    return pathRules(wellFormed(text), normalizedHome(homeDirectory)).value_or(redactedText);
}

QString replaceAll(const QString &text, const QString &pattern, const QString &replacementTemplate)
{
    return substitute(text, QRegularExpression(pattern), replacementTemplate).value_or(redactedText);
}

} // namespace ferrow::CrashReportPolicy
