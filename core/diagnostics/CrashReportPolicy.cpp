#include "CrashReportPolicy.h"

#include "support/GraphemeBreaks.h"

#include <QRegularExpression>

#include <array>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace ferrow::CrashReportPolicy {

namespace {

const QString redactedText = QStringLiteral("<redacted>");
constexpr int maxPasses = 6;
// Longer texts are cut before the rules run: the rules are linear, but a crash message can
// be megabytes, and only its first few hundred characters are ever sent.
constexpr qsizetype maxInputLength = 64 * 1024;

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

// The engine refuses text with lone surrogates; they become U+FFFD so such a text is still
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

// Cuts to maxMessageLength clusters plus "…". A cut through a redaction ("/Users/<us…",
// "https://host/<red…") would be expanded again by a second pass, so the cut moves back
// cluster by cluster until the cut text is one the rules leave alone.
QString cut(const QString &text, const QString &home)
{
    GraphemeBreaks breaks(text);
    QList<qsizetype> boundaries;
    for (qsizetype at = breaks.next(); at > 0 && boundaries.size() <= maxMessageLength; at = breaks.next())
        boundaries.append(at);
    if (boundaries.size() <= maxMessageLength)
        return text;
    const QString ellipsis = QStringLiteral("…");
    for (qsizetype k = maxMessageLength - 1; k >= 0; --k) {
        const QString candidate = text.left(boundaries[k]) + ellipsis;
        const std::optional<QString> again = allRules(candidate, home);
        if (!again)
            return redactedText;
        if (*again == candidate)
            return candidate;
    }
    return ellipsis;
}

// The first maxInputLength code units, cut so that nothing the whole text would have had
// redacted passes: a word cut in two (part of an address or token) is dropped, and a quote
// left open at the cut is closed, as the whole text may have closed it further on. The
// ellipsis says that the text goes on.
QString bounded(const QString &text)
{
    if (text.size() <= maxInputLength)
        return text;
    qsizetype end = maxInputLength;
    while (end > 0 && !text.at(end).isSpace() && !text.at(end - 1).isSpace())
        --end;
    // One word longer than the limit: the rules see its first part, which is at least as long
    // as any token they take whole.
    if (end == 0)
        end = GraphemeBreaks::pairSafeLength(text, maxInputLength);
    QString prefix = text.left(end);
    if (prefix.count(u'"') % 2)
        prefix += u'"';
    // Apostrophes pair up only outside double-quoted strings, which the first rule removes.
    const std::optional<QString> unquoted = substitute(prefix, textRules()[0].pattern, textRules()[0].replacement);
    if (!unquoted || unquoted->count(u'\'') % 2)
        prefix += u'\'';
    return prefix + QStringLiteral("…");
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
    QString current = bounded(wellFormed(text));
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
