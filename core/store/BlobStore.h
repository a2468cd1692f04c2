#pragma once

#include "support/Failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace ferrow {

// The payloads that do not fit a text column (an image clip's PNG, a rich-text clip's RTF),
// one file each in a flat private folder. A clip row keeps only the file name ("blob name":
// an upper-case UUID, ".", the extension); the full location is always root + name, so the
// folder may move with the data folder.
//
// A value holding its root path and the names written but not yet settled, which copies
// share: copies are interchangeable, nothing is cached. Every operation runs on its caller's
// thread; only the unsettled names are guarded, since captures write on a worker while the
// sweep runs on another.
// Names come back from the database, so every name is validated before it touches the disk:
// one that could leave the folder is refused, never resolved.
class BlobStore {
public:
    class Failure : public ferrow::Failure {
    public:
        using ferrow::Failure::Failure;
    };

    // Creates `root` with its missing parents as a private folder (0700).
    // Throws BlobStore::Failure when it cannot.
    explicit BlobStore(QString root);

    // The "Blobs" folder of AppDatabase::defaultDirectory(), creating both; throws what
    // that throws, or BlobStore::Failure.
    static BlobStore standard();

    const QString &root() const { return m_root; }

    // Writes the bytes atomically (temporary file, then rename) as a new file readable by its
    // owner only, and returns its name. Throws on failure; no partly written file ever carries
    // a blob name.
    QString write(QByteArrayView bytes, const QString &fileExtension) const;
    // The same, for a file whose row is stored afterwards: the file is unsettled, and the
    // sweep leaves it alone, until settle().
    QString writeUnsettled(QByteArrayView bytes, const QString &fileExtension) const;
    // The row naming the file is stored, or never will be: from now on only the rows decide.
    void settle(const QString &name) const;

    // The file's location, which need not exist; an invalid QUrl for a refused name.
    QUrl url(const QString &name) const;

    // Throws when the name is refused or the file is missing or unreadable.
    QByteArray read(const QString &name) const;

    // Deletes the file; a refused name and every failure are ignored.
    void remove(const QString &name) const noexcept;

    // Deletes every entry of the folder (hidden ones included) whose name is not in `referenced`
    // (exact, case-sensitive) and not unsettled, and returns how many such names it found,
    // failed deletions included. A folder that cannot be listed counts as empty: 0.
    int collectGarbage(const QSet<QString> &referenced) const noexcept;
    // The same, with the referenced names read only after the folder is listed, so a file
    // written and settled meanwhile is either not listed or already referenced. Throws what
    // `referenced` throws, deleting nothing.
    int collectGarbageReading(const std::function<QSet<QString>()> &referenced) const;

    // Sum of the size of every entry of the folder, without descending into subfolders;
    // an entry without a readable size adds nothing, a folder that cannot be listed gives 0.
    qint64 totalBytes() const noexcept;

    // A name that stays inside the folder: not empty, no "/", no "..", no NUL, not ".".
    static bool isValidName(const QString &name);

private:
    QString pathOf(const QString &name) const;
    QString write(QByteArrayView bytes, const QString &fileExtension, bool unsettled) const;
    QStringList entryNames() const;

    struct Unsettled;

    QString m_root;
    std::shared_ptr<Unsettled> m_unsettled;
};

} // namespace ferrow
