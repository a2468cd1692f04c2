/*
 * Builds clip records, derives their one-line label and display kind, and hashes them. The
 * constructor lower-cases the id while moving the other fields in. displaySnippet chooses its
 * label by content type, using the text for text and rich text. qHash folds every field in
 * declaration order into one seed.
 */
#include "ClipboardItem.h"

#include "store/ClipClassifier.h"
#include "store/RecordHashing.h"

#include <QStringView>

#include <utility>

namespace ferrow {

namespace {

// The part after the last "/", a trailing "/" not counting; the root stays "/".
QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // The end > 1 test keeps the first character, so a path of only slashes shrinks to "/";
    // "/a/b/" ends at 4, giving "/a/b".
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QStringView trimmed = QStringView(path).left(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    // With no slash lastIndexOf gives -1, so a bare name is returned whole; "/a/b" gives "b", and
    // an empty path gives an empty name.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).toString();
}

QString fileListSnippet(const std::optional<QStringList> &paths)
{
    // An absent list and an empty one both read "Files".
    if (!paths || paths->isEmpty())
        return QStringLiteral("Files");
    if (paths->size() == 1)
        return lastPathComponent(paths->first());
    // Three paths give "3 files".
    return QString::number(paths->size()) + QStringLiteral(" files");
}

QString textSnippet(const std::optional<QString> &text)
{
    QString line = text.value_or(QString());
    // Interior line feeds and tabs become spaces so the label stays on one line; the trim below
    // touches only the ends.
    line.replace(u'\n', u' ');
    line.replace(u'\t', u' ');
    // QString::trimmed strips exactly the Unicode white-space-and-newline set.
    line = line.trimmed();
    // Absent, empty or white-space-only text all give "(empty)", so the label is never empty.
    return line.isEmpty() ? QStringLiteral("(empty)") : line;
}

} // namespace

// Only id is altered (lower-cased); every other argument is stored as given, strings and optionals
// moved in.
ClipboardItem::ClipboardItem(QString id, qint64 sequence, ContentType contentType, std::optional<QString> text,
                             std::optional<QString> blobPath, std::optional<QStringList> filePaths,
                             QString contentHash, qint64 byteSize, bool pinned, std::optional<QString> folderID,
                             std::optional<QString> sourceAppBundleID, std::optional<QString> sourceAppName,
                             Timestamp createdAt, Timestamp updatedAt, std::optional<Timestamp> deletedAt,
                             bool dirty)
    : id(id.toLower())
    , sequence(sequence)
    , contentType(contentType)
    , text(std::move(text))
    , blobPath(std::move(blobPath))
    , filePaths(std::move(filePaths))
    , contentHash(std::move(contentHash))
    , byteSize(byteSize)
    , pinned(pinned)
    , folderID(std::move(folderID))
    , sourceAppBundleID(std::move(sourceAppBundleID))
    , sourceAppName(std::move(sourceAppName))
    , createdAt(createdAt)
    , updatedAt(updatedAt)
    , deletedAt(deletedAt)
    , dirty(dirty)
{
}

QString ClipboardItem::displaySnippet() const
{
    switch (contentType) {
    case ContentType::Image:
        return QStringLiteral("Image");
    case ContentType::FileList:
        return fileListSnippet(filePaths);
    case ContentType::Text:
    case ContentType::RichText:
        break;
    }
    // Rich text is labelled by its plain text field.
    return textSnippet(text);
}

ClipKind ClipboardItem::kind() const
{
    // Not cached: each call classifies the text again.
    return ClipClassifier::kind(*this);
}

size_t qHash(const ClipboardItem &item, size_t seed) noexcept
{
    // Starts from the caller's seed; contentType is hashed as its int value, and changing the
    // order of the chain changes every hash.
    detail::FieldHasher h{seed};
    h << item.id << item.sequence << static_cast<int>(item.contentType) << item.text << item.blobPath
      << item.filePaths << item.contentHash << item.byteSize << item.pinned << item.folderID
      << item.sourceAppBundleID << item.sourceAppName << item.createdAt << item.updatedAt << item.deletedAt
      << item.dirty;
    return h.seed;
}

} // namespace ferrow
