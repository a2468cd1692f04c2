/*
 * Captures what the clipboard holds as a payload for the history, and rebuilds clipboard content
 * from a payload. Reading is split in two. readContent touches the pasteboard and keeps the raw
 * bytes of one form, chosen in the order file list, rich text, plain text, image. payload then
 * checks, decodes and hashes those bytes into a CapturedPayload, and read does both steps at once.
 * clipboardContent goes the other way, writing the forms a payload was captured in.
 */
#include "PasteboardReader.h"

#include "ImageCoding.h"
#include "PasteService.h"
#include "RtfText.h"

#include "platform/Pasteboard.h"
#include "store/ContentHasher.h"
#include "support/Log.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace ferrow::PasteboardReader {

namespace {

// True also for an empty text, so an empty clip is skipped like one holding only spaces.
bool isBlank(QStringView text)
{
    for (QChar ch : text) {
        if (!ch.isSpace())
            return false;
    }
    return true;
}

bool tooLarge(const QByteArray &text)
{
    // Measures the raw clipboard bytes, not the decoded characters; a text of exactly
    // kMaxTextBytes is still accepted.
    if (text.size() <= kMaxTextBytes)
        return false;
    qCInfo(log::capture) << "Skipped a text of" << text.size() << "bytes";
    return true;
}

// Keeps only valid local file URLs; remote and malformed lines are dropped without a log, so a
// list of only remote URLs yields no paths.
QStringList localPaths(const QByteArray &uriList, bool gnomeForm)
{
    QStringList paths;
    const QList<QByteArray> lines = uriList.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#') || (gnomeForm && i == 0))
            continue; // comments per RFC 2483; the GNOME form starts with "copy" or "cut"
        // StrictMode makes a line with characters not allowed in an encoded URL invalid, so it is
        // skipped rather than guessed at.
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// The standard URI list comes first; the GNOME form is read only when that list is absent or gave
// no local paths.
std::optional<CapturedPayload> fileList(const Pasteboard &pasteboard, const QStringList &types)
{
    QStringList paths;
    if (types.contains(QLatin1String(pasteboardType::uriList)))
        paths = localPaths(pasteboard.data(QLatin1String(pasteboardType::uriList)), false);
    if (paths.isEmpty() && types.contains(QLatin1String(pasteboardType::gnomeCopiedFiles)))
        paths = localPaths(pasteboard.data(QLatin1String(pasteboardType::gnomeCopiedFiles)), true);
    if (paths.isEmpty())
        return std::nullopt;
    CapturedPayload payload;
    payload.contentType = ContentType::FileList;
    const QString joined = paths.join(QLatin1Char('\n'));
    payload.byteSize = joined.toUtf8().size();
    // With the prefix, a file list and a plain text equal to its joined paths hash different
    // inputs.
    payload.contentHash = ContentHasher::hash(QString(QStringLiteral("files:") + joined));
    payload.text = joined;
    payload.filePaths = std::move(paths);
    return payload;
}

// The first type of `wanted` that the clipboard offers, by the order of `wanted`, not the
// clipboard's.
std::optional<QString> firstPresent(const QStringList &types, std::initializer_list<const char *> wanted)
{
    for (const char *type : wanted) {
        if (types.contains(QLatin1String(type)))
            return QString::fromLatin1(type);
    }
    return std::nullopt;
}

// Nothing when the content holds no such text; Kind::Nothing when it decides the read
// ends empty (too large); unparsable rich text leaves it to plain text.
std::optional<Content> richText(const Pasteboard &pasteboard, const QStringList &types)
{
    const auto type = firstPresent(types, {pasteboardType::rtf, "application/rtf", "text/richtext"});
    if (!type)
        return std::nullopt;
    QByteArray rtf = pasteboard.data(*type);
    if (tooLarge(rtf))
        return Content{};
    if (!RtfText::isRtf(rtf)) {
        qCDebug(log::capture) << "Rich text did not parse; reading plain text instead";
        return std::nullopt;
    }
    return Content{Content::Kind::RichText, std::move(rtf), {}};
}

std::optional<Content> plainText(const Pasteboard &pasteboard, const QStringList &types)
{
    const auto type = firstPresent(types, {pasteboardType::plainTextUtf8, pasteboardType::plainText});
    if (!type)
        return std::nullopt;
    QByteArray bytes = pasteboard.data(*type);
    if (tooLarge(bytes))
        return Content{};
    return Content{Content::Kind::PlainText, std::move(bytes), {}};
}

// PNG when offered; otherwise the first image/ type in the clipboard's own order. An empty result
// means no image.
QByteArray imageData(const Pasteboard &pasteboard, const QStringList &types)
{
    QString type;
    if (types.contains(QLatin1String(pasteboardType::png)))
        type = QLatin1String(pasteboardType::png);
    for (qsizetype i = 0; type.isEmpty() && i < types.size(); ++i) {
        if (types[i].startsWith(QLatin1String("image/")))
            type = types[i];
    }
    return type.isEmpty() ? QByteArray() : pasteboard.data(type);
}

std::optional<CapturedPayload> richTextPayload(const QByteArray &rtf)
{
    const std::optional<QString> text = RtfText::plainText(rtf);
    if (!text || isBlank(*text))
        return std::nullopt; // blank rich text ends the read: plain text is not consulted
    CapturedPayload payload;
    payload.contentType = ContentType::RichText;
    payload.contentHash = ContentHasher::hash(QStringView(*text));
    payload.text = *text;
    payload.blobData = rtf;
    payload.blobFileExtension = QStringLiteral("rtf");
    payload.byteSize = rtf.size();
    return payload;
}

std::optional<CapturedPayload> plainTextPayload(const QByteArray &bytes)
{
    // Invalid UTF-8 is replaced while decoding, so the size and hash below come from the
    // re-encoded text, not the clipboard's bytes.
    QString text = QString::fromUtf8(bytes);
    if (isBlank(text))
        return std::nullopt;
    CapturedPayload payload;
    payload.contentType = ContentType::Text;
    const QByteArray utf8 = text.toUtf8(); // once: a text may be megabytes
    payload.byteSize = utf8.size();
    payload.contentHash = ContentHasher::hash(QByteArrayView(utf8));
    payload.text = std::move(text);
    return payload;
}

} // namespace

// Only reads raw bytes; the blank checks, image decoding and hashing happen later, in payload().
Content readContent(const Pasteboard &pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.isEmpty())
        return {};
    // Files come first, so copied files win over any text forms that accompany them.
    if (auto files = fileList(pasteboard, types))
        return {Content::Kind::FileList, {}, std::move(files)};
    // A returned Content ends the read, even an empty one for a too-large rich text: plain text
    // and image are then not tried.
    if (auto decided = richText(pasteboard, types))
        return std::move(*decided);
    if (auto decided = plainText(pasteboard, types))
        return std::move(*decided);
    QByteArray image = imageData(pasteboard, types);
    if (image.isEmpty())
        return {};
    return {Content::Kind::Image, std::move(image), {}};
}

std::optional<CapturedPayload> payload(Content content)
{
    switch (content.kind) {
    case Content::Kind::Nothing:
        return std::nullopt;
    case Content::Kind::FileList:
        // For files, fileList already built the finished payload while reading.
        return std::move(content.files);
    case Content::Kind::RichText:
        return richTextPayload(content.bytes);
    case Content::Kind::PlainText:
        return plainTextPayload(content.bytes);
    case Content::Kind::Image:
        return imagePayload(content.bytes);
    }
    // Reached only for a kind value outside the enum.
    return std::nullopt;
}

std::optional<CapturedPayload> read(const Pasteboard &pasteboard)
{
    return payload(readContent(pasteboard));
}

std::optional<CapturedPayload> imagePayload(const QByteArray &bytes)
{
    // Every captured image is stored as PNG, whatever format it arrived in, and the size limit
    // applies to that PNG, not to the bytes read.
    const QImage decoded = ImageCoding::decode(bytes);
    if (decoded.isNull()) {
        qCInfo(log::capture) << "Skipped an image that does not decode or exceeds the decoder's memory limit";
        return std::nullopt;
    }
    const std::optional<QByteArray> png = ImageCoding::pngData(decoded);
    // An image that fails to encode is skipped without a log.
    if (!png)
        return std::nullopt;
    if (png->size() > kMaxImageBytes) {
        qCInfo(log::capture) << "Skipped an image of" << png->size() << "bytes as PNG";
        return std::nullopt;
    }
    CapturedPayload payload;
    payload.contentType = ContentType::Image;
    payload.contentHash = ContentHasher::hash(QByteArrayView(*png));
    payload.byteSize = png->size();
    payload.blobData = *png;
    payload.blobFileExtension = QStringLiteral("png");
    return payload;
}

std::unique_ptr<QMimeData> clipboardContent(const CapturedPayload &payload)
{
    auto content = std::make_unique<QMimeData>();
    switch (payload.contentType) {
    case ContentType::Text:
        content->setText(payload.text.value_or(QString()));
        break;
    case ContentType::RichText:
        // Rich text goes back both as RTF and as its plain text; a payload without blob data gives
        // empty RTF data.
        content->setData(QLatin1String(pasteboardType::rtf), payload.blobData.value_or(QByteArray()));
        content->setText(payload.text.value_or(QString()));
        break;
    case ContentType::Image:
        // The PNG as it is: decoding it here would put an image back on the main thread.
        content->setData(QLatin1String(pasteboardType::png), payload.blobData.value_or(QByteArray()));
        break;
    case ContentType::FileList:
        setFileList(*content, payload.filePaths.value_or(QStringList()));
        break;
    }
    return content;
}

} // namespace ferrow::PasteboardReader
