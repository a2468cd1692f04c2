/*
 * Keeps clip payloads as files named by a fresh UUID plus extension in one folder. write goes
 * through QSaveFile. writeUnsettled also records the name in a set shared by every copy, and
 * settle removes it. collectGarbageReading lists the folder, snapshots the unsettled set, then
 * reads the referenced names, and deletes each entry in neither. Paths built from caller-given
 * names are checked by isValidName; the sweep and size total use names from the folder listing
 * itself.
 */
#include "BlobStore.h"

#include "store/AppDatabase.h"
#include "store/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <mutex>

#include <sys/stat.h>

#include <utility>

namespace ferrow {

namespace {

// Only the name is formatted into the message, so the caller's text never decides anything but
// that one field.
[[noreturn]] void refuse(const QString &name)
{
    // The name comes from stored rows; say which without echoing anything else.
    throw BlobStore::Failure(QStringLiteral("The data file name \"%1\" is not valid.").arg(name));
}

// Removes one folder entry without following a symbolic link out of the folder.
void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A symbolic link to a folder reports isDir too, so isSymLink sends it to QFile::remove, which
    // deletes the link and not the folder it points to.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

// Held through shared_ptr so every copy of a BlobStore guards and sees the same names.
struct BlobStore::Unsettled {
    std::mutex mutex;
    QSet<QString> names;
};

BlobStore::BlobStore(QString root)
    : m_root(std::move(root)), m_unsettled(std::make_shared<Unsettled>())
{
    try {
        PrivateFolder::ensure(m_root);
    } catch (const PrivateFolder::Failure &failure) {
        // Rethrown with the same description so callers need catch only BlobStore::Failure.
        throw Failure(failure.description());
    }
}

BlobStore BlobStore::standard()
{
    return BlobStore(QDir(AppDatabase::defaultDirectory()).filePath(QStringLiteral("Blobs")));
}

bool BlobStore::isValidName(const QString &name)
{
    // Contains-checks are strict: "a..b.png" is refused as well, and so is the empty name.
    return !name.isEmpty() && name != u"." && !name.contains(u'/') && !name.contains(u"..")
        && !name.contains(QChar(u'\0'));
}

QString BlobStore::pathOf(const QString &name) const
{
    return m_root + u'/' + name;
}

QString BlobStore::write(QByteArrayView bytes, const QString &fileExtension) const
{
    return write(bytes, fileExtension, false);
}

QString BlobStore::writeUnsettled(QByteArrayView bytes, const QString &fileExtension) const
{
    return write(bytes, fileExtension, true);
}

QString BlobStore::write(QByteArrayView bytes, const QString &fileExtension, bool unsettled) const
{
    // The extension comes from the caller: "x/y" would give a name with a slash, refused here
    // before any name is registered or file opened.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + fileExtension;
    if (!isValidName(name))
        refuse(name);

    if (unsettled) {
        // Before the file exists, so no sweep can list it unprotected.
        const std::lock_guard lock(m_unsettled->mutex);
        m_unsettled->names.insert(name);
    }
    QSaveFile file(pathOf(name));
    // Short-circuits at the first failing step; a short write counts as failure because its count
    // differs from bytes.size().
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(PrivateFolder::filePermissions)
        && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit();
    if (!written) {
        // The reason is taken first; cancelWriting discards the temporary file, and settle drops
        // the name (no effect for a plain write).
        const QString reason = file.errorString();
        file.cancelWriting();
        settle(name);
        throw Failure(QStringLiteral("The clip's data could not be saved: %1").arg(reason));
    }
    return name;
}

void BlobStore::settle(const QString &name) const
{
    const std::lock_guard lock(m_unsettled->mutex);
    m_unsettled->names.remove(name);
}

QUrl BlobStore::url(const QString &name) const
{
    // A refused name gives an empty QUrl instead of a throw.
    if (!isValidName(name))
        return {};
    return QUrl::fromLocalFile(pathOf(name));
}

QByteArray BlobStore::read(const QString &name) const
{
    if (!isValidName(name))
        refuse(name);
    QFile file(pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The clip's data could not be read: %1").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("The clip's data could not be read: %1").arg(file.errorString()));
    return bytes;
}

void BlobStore::remove(const QString &name) const noexcept
{
    // A failed QFile::remove is ignored.
    if (isValidName(name))
        QFile::remove(pathOf(name));
}

QStringList BlobStore::entryNames() const
{
    // Hidden and system entries are listed too, so none escapes the sweep; Unsorted skips sorting.
    return QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

int BlobStore::collectGarbage(const QSet<QString> &referenced) const noexcept
{
    return collectGarbageReading([&] { return referenced; });
}

int BlobStore::collectGarbageReading(const std::function<QSet<QString>()> &referenced) const
{
    const QStringList names = entryNames();
    // Unsettled names before the rows: a file settled after this was stored before the rows
    // are read.
    QSet<QString> kept;
    {
        const std::lock_guard lock(m_unsettled->mutex);
        kept = m_unsettled->names;
    }
    // Called after the lock is released, so a slow database read never blocks a writer registering
    // a name; if it throws, nothing has been deleted.
    kept.unite(referenced());
    int unreferenced = 0;
    for (const QString &name : names) {
        if (kept.contains(name))
            continue;
        removeEntry(pathOf(name));
        // Counted whether or not removeEntry succeeded.
        ++unreferenced;
    }
    return unreferenced;
}

qint64 BlobStore::totalBytes() const noexcept
{
    qint64 total = 0;
    for (const QString &name : entryNames()) {
        // lstat: a symbolic link counts as itself, never as what it points to elsewhere.
        struct stat status {};
        // For a subfolder st_size is the folder entry's own size, not its contents.
        if (::lstat(QFile::encodeName(pathOf(name)).constData(), &status) == 0)
            total += status.st_size;
    }
    return total;
}

} // namespace ferrow
