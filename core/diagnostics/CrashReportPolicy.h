#pragma once

#include <QString>

// The redaction rules applied to every crash report before it leaves the machine.
// Pure text functions: no state, callable from any thread, never fail and never throw
// (beyond running out of memory).
namespace ferrow::CrashReportPolicy {

// Longest text a report carries, in user-perceived characters (grapheme clusters).
inline constexpr int maxMessageLength = 240;
// And in UTF-16 code units, since one cluster can be any length: four a character is room for
// every character of every script, and for most emoji with a modifier.
inline constexpr int maxMessageUnits = 4 * maxMessageLength;

// Blanks quoted strings, link credentials, e-mail addresses, link paths, long tokens, the
// home folder and user names in paths, then cuts the text to maxMessageLength characters and
// maxMessageUnits code units followed by "…", never through a marker. Of a very long text only
// a prefix is read; whatever the rules might have hidden across its end is withheld too. The
// result is a fixed point: redacting it again changes nothing.
QString redact(const QString &text);
QString redact(const QString &text, const QString &homeDirectory);

// Only the two path rules: the home folder becomes "~", other users' names become "<user>".
QString scrubPaths(const QString &text);
QString scrubPaths(const QString &text, const QString &homeDirectory);

// The current user's home folder as the system reports it ($HOME, else the password
// database), without a trailing slash; empty when unknown or when it is "/".
QString currentHomeDirectory();

// Replaces every non-overlapping match of `pattern`, left to right, by `replacementTemplate`
// ("$1" stands for the first group). A pattern that does not compile leaves the text
// unchanged; an engine failure while matching gives "<redacted>" for the whole text, so a
// text that could not be checked is never passed on raw.
QString replaceAll(const QString &text, const QString &pattern, const QString &replacementTemplate);

} // namespace ferrow::CrashReportPolicy
