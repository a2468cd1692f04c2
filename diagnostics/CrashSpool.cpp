/*
 * Reads the crash reports the signal handler leaves in a spool folder and moves each one between
 * waiting and sending. claimPending renames waiting ".crash" files to ".sending" before read
 * parses them. release either renames a failed one back to ".crash", counting refusals in its
 * name, or deletes it at the third refusal. read checks the file with readOwnFile, then turns its
 * "key value" lines, "image" lines and frame lines into one CrashEvent with a single exception.
 * discardAll also removes the unfinished ".tmp" files.
 */
#include "CrashSpool.h"

#include "support/Brand.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrow {

namespace {

const QString waiting = QStringLiteral(".crash");
const QString sending = QStringLiteral(".sending");
// The handler writes at most 64 frames of one line each; a file larger than this, or with
// more frames, was not written by it.
constexpr qint64 maxReportSize = 1 << 20;
constexpr qsizetype maxFrames = 64;
// An image line is written only for a module holding a frame, so there are never more images than
// frames.
constexpr qsizetype maxImages = maxFrames;
// A report the server refused this many times is given up.
constexpr int maxRefusals = 3;

// Undoes escapeValue: a backslash before 'n' gives a newline, before any other character gives
// that character, so "a\\\\b" becomes "a\\b"; a lone trailing backslash is kept.
QString unescape(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            out += value[i + 1] == 'n' ? '\n' : value[i + 1];
            ++i;
        } else {
            out += value[i];
        }
    }
    return QString::fromUtf8(out);
}

QString demangle(const QByteArray &symbol)
{
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free; a nonzero status (a plain C name,
    // say) returns the symbol unchanged.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(symbol);
}

// "/path/module(symbol+0x1a)[0x55d0c0de]", "/path/module(+0x1234)[0x…]" or "[0x…]".
std::optional<CrashFrame> parseFrame(const QByteArray &line)
{
    // Group 1 is the module, 2 the symbol with offset, 3 the address; " ?" accepts the space
    // backtrace_symbols_fd writes before "[". For "/lib/libx.so(+0x1234) [0x7f00]" the package is
    // "libx.so" and, with nothing before '+', no function is set.
    static const QRegularExpression shape(QStringLiteral("^(?:(.*)\\(([^()]*)\\))? ?\\[(0x[0-9a-fA-F]+)\\]$"));
    const QRegularExpressionMatch match = shape.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return std::nullopt;
    CrashFrame frame;
    frame.instructionAddress = match.captured(3).toLower();
    // The module's folder can hold the user's name; its file name is enough to symbolicate.
    const QString module = match.captured(1);
    // With no '/', lastIndexOf gives -1 and mid(0) keeps the whole name.
    frame.package = module.mid(module.lastIndexOf(u'/') + 1);
    const QString symbol = match.captured(2);
    // The offset after the last '+' is dropped: "foo+0x1a" gives "foo".
    const qsizetype plus = symbol.lastIndexOf(u'+');
    const QString name = plus >= 0 ? symbol.left(plus) : symbol;
    if (!name.isEmpty())
        frame.function = demangle(name.toUtf8());
    return frame;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    default: return QStringLiteral("signal ") + QString::number(signal);
    }
}

// A spool file is read only when it is a regular file of ours, not through a link (which
// could point anywhere), and not larger than any report the handler writes. O_NONBLOCK
// keeps a FIFO from blocking the open.
std::optional<QByteArray> readOwnFile(const QString &path)
{
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status{};
    // The checks use fstat on the opened descriptor, so they apply to the file actually read, not
    // one put at the path after a check.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size > maxReportSize) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // Once opened, QFile closes the descriptor itself; only a failed open needs the manual close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Reading one byte past the limit catches a file that grew after fstat.
    QByteArray content = file.read(maxReportSize + 1);
    if (content.size() > maxReportSize)
        return std::nullopt;
    return content;
}

// "0x<start> <size> <build id hex or -> <file name>", as the handler writes it.
std::optional<CrashImage> parseImage(const QByteArray &value)
{
    // The file name may hold spaces, so it is taken from the bytes after the first three fields
    // rather than from fields[3]: "0x1000 4096 - my app" skips 6+4+1+3 = 14 bytes, leaving "my
    // app".
    const QList<QByteArray> fields = value.split(' ');
    if (fields.size() < 4)
        return std::nullopt;
    bool addressOk = false;
    bool sizeOk = false;
    const quint64 start = fields[0].startsWith("0x") ? fields[0].mid(2).toULongLong(&addressOk, 16) : 0;
    const quint64 size = fields[1].toULongLong(&sizeOk);
    // One to 64 lowercase bytes, the range the handler writes.
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{2}){1,64}$"));
    const QString buildId = QString::fromLatin1(fields[2]);
    if (!addressOk || !sizeOk || size == 0 || (buildId != u"-" && !hex.match(buildId).hasMatch()))
        return std::nullopt;
    CrashImage image;
    image.address = start;
    image.size = size;
    if (buildId != u"-")
        image.buildId = QByteArray::fromHex(fields[2]);
    const QString name = unescape(value.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3));
    image.codeFile = name.mid(name.lastIndexOf(u'/') + 1); // never the folder
    return image;
}

QString newEventId()
{
    // A new id on each read, so a report read again after release gets a different one.
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

CrashSpool::CrashSpool(QString folder)
    : m_folder(std::move(folder))
{
}

QString CrashSpool::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an unset one; with no absolute HOME either, the
    // folder is empty and ensure fails.
    if (!QDir::isAbsolutePath(state)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return {};
        state = home + QStringLiteral("/.local/state");
    }
    return state + u'/' + Brand::dataDirectoryName() + QStringLiteral("/Crashes");
}

bool CrashSpool::ensure() const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // Applied even to an existing folder, so it ends up owner-only either way.
    return QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList CrashSpool::claimPending() const
{
    QDir dir(m_folder);
    // A ".sending" file left at this point belonged to a reader that died, so it is dropped rather
    // than retried.
    for (const QString &stale : dir.entryList({QStringLiteral("*") + sending}, QDir::Files))
        dir.remove(stale);
    QStringList claimed;
    // Sorted by name, which begins with the report's time.
    for (const QString &name : dir.entryList({QStringLiteral("*") + waiting}, QDir::Files, QDir::Name)) {
        const QString from = dir.filePath(name);
        const QString to = from.chopped(waiting.size()) + sending;
        // A file whose rename fails is left out of the result.
        if (QFile::rename(from, to))
            claimed.append(to);
    }
    return claimed;
}

void CrashSpool::release(const QString &sendingPath, Outcome outcome) const
{
    // The refusals so far ride in the name: "<time>-<pid>[.r<n>].sending".
    static const QRegularExpression counted(QStringLiteral("\\.r([0-9]+)$"));
    // Example: "100-42.r1.sending" refused gives base "100-42", a count of 2 and the name
    // "100-42.r2.crash"; Unsent keeps the count as it was.
    QString base = sendingPath.chopped(sending.size());
    int refusals = 0;
    const QRegularExpressionMatch match = counted.match(base);
    if (match.hasMatch()) {
        refusals = match.captured(1).toInt();
        base.chop(match.capturedLength());
    }
    if (outcome == Outcome::Refused && ++refusals >= maxRefusals) {
        QFile::remove(sendingPath);
        return;
    }
    if (refusals > 0)
        base += QStringLiteral(".r") + QString::number(refusals);
    QFile::rename(sendingPath, base + waiting);
}

void CrashSpool::discardAll() const
{
    // An empty path would make QDir the current folder, whose matching files would then be
    // deleted.
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    for (const QString &name : dir.entryList(
             {QStringLiteral("*") + waiting, QStringLiteral("*") + sending, QStringLiteral("*.tmp")}, QDir::Files))
        dir.remove(name);
}

std::optional<CrashEvent> CrashSpool::read(const QString &path)
{
    const std::optional<QByteArray> content = readOwnFile(path);
    if (!content)
        return std::nullopt;
    const QList<QByteArray> lines = content->split('\n');
    // Empty content still splits into one empty line, which fails this check.
    if (lines.isEmpty() || lines.first() != "ferrow-crash 1")
        return std::nullopt;

    CrashEvent event;
    event.eventId = newEventId();
    CrashException exception;
    CrashStackTrace trace;
    QList<CrashBreadcrumb> crumbs;
    QList<CrashImage> images;
    int signal = 0;
    qint32 code = 0;
    QString address;
    bool inFrames = false;
    // Lines before "frames" are keys; every line after it is a frame, and one that does not parse
    // is skipped.
    for (const QByteArray &line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        if (inFrames) {
            if (trace.frames.size() == maxFrames)
                break;
            if (std::optional<CrashFrame> frame = parseFrame(line))
                trace.frames.prepend(*frame); // backtrace lists the crashing frame first
            continue;
        }
        if (line == "frames") {
            inFrames = true;
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        // A line without a space is a key with an empty value.
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "time")
            event.timestamp = value.toLongLong();
        else if (key == "release")
            event.release = unescape(value);
        else if (key == "server_name")
            event.serverName = unescape(value);
        else if (key == "signal")
            signal = value.toInt();
        else if (key == "code")
            code = qint32(value.toUInt());
        else if (key == "address")
            address = QString::fromLatin1(value);
        else if (key == "type")
            exception.type = demangle(unescape(value).toUtf8());
        else if (key == "value")
            exception.value = unescape(value);
        else if (key == "breadcrumb")
            crumbs.append({QStringLiteral("default"), unescape(value)});
        else if (key == "image" && images.size() < maxImages) {
            // Image lines past the cap are ignored; a malformed one is skipped alone.
            if (std::optional<CrashImage> image = parseImage(value))
                images.append(*image);
        }
    }
    // A signal outranks any "type" line; a report with neither is not a report.
    if (signal != 0) {
        exception.type = signalName(signal);
        // A positive code is a fault the kernel raised; zero or less, a signal another
        // process or thread sent, whose "address" is not one.
        exception.value = signalName(signal);
        // The handler masks si_code to 32 bits, so the unsigned read and the cast to qint32 bring
        // a negative code back: 4294967295 becomes -1, "sent by a process".
        exception.value += code > 0 ? QStringLiteral(" at ") + address : QStringLiteral(" sent by a process");
        exception.mechanism = {{QStringLiteral("type"), QStringLiteral("signalhandler")},
                               {QStringLiteral("handled"), false}};
    } else if (exception.type.isEmpty()) {
        return std::nullopt;
    } else {
        exception.mechanism = {{QStringLiteral("type"), QStringLiteral("terminate")},
                               {QStringLiteral("handled"), false}};
    }
    exception.stackTrace = trace;
    event.exceptions = QList<CrashException>{exception};
    if (!crumbs.isEmpty())
        event.breadcrumbs = crumbs;
    event.images = images;
    return event;
}

} // namespace ferrow
