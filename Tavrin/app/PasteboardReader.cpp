#include "PasteboardReader.h"

#include "ImageCoding.h"
#include "RtfText.h"

#include "platform/Pasteboard.h"
#include "store/ContentHasher.h"
#include "support/Log.h"

#include <QImage>
#include <QUrl>

namespace ferrow::PasteboardReader {

namespace {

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
    if (text.size() <= kMaxTextBytes)
        return false;
    qCInfo(log::capture) << "Skipped a text of" << text.size() << "bytes";
    return true;
}

QStringList localPaths(const QByteArray &uriList, bool gnomeForm)
{
    QStringList paths;
    const QList<QByteArray> lines = uriList.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#') || (gnomeForm && i == 0))
            continue; // comments per RFC 2483; the GNOME form starts with "copy" or "cut"
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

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
    payload.contentHash = ContentHasher::hash(QString(QStringLiteral("files:") + joined));
    payload.text = joined;
    payload.filePaths = std::move(paths);
    return payload;
}

std::optional<QString> firstPresent(const QStringList &types, std::initializer_list<const char *> wanted)
{
    for (const char *type : wanted) {
        if (types.contains(QLatin1String(type)))
            return QString::fromLatin1(type);
    }
    return std::nullopt;
}

// The outer optional says whether rich text decided the outcome: blank rich text ends the
// read with nothing, unparsable rich text leaves it to the next kind.
std::optional<std::optional<CapturedPayload>> richText(const Pasteboard &pasteboard, const QStringList &types)
{
    const auto type = firstPresent(types, {pasteboardType::rtf, "application/rtf", "text/richtext"});
    if (!type)
        return std::nullopt;
    const QByteArray rtf = pasteboard.data(*type);
    if (tooLarge(rtf))
        return std::optional<CapturedPayload>();
    const std::optional<QString> text = RtfText::plainText(rtf);
    if (!text) {
        qCDebug(log::capture) << "Rich text did not parse; reading plain text instead";
        return std::nullopt;
    }
    if (isBlank(*text))
        return std::optional<CapturedPayload>();
    CapturedPayload payload;
    payload.contentType = ContentType::RichText;
    payload.contentHash = ContentHasher::hash(QStringView(*text));
    payload.text = *text;
    payload.blobData = rtf;
    payload.blobFileExtension = QStringLiteral("rtf");
    payload.byteSize = rtf.size();
    return std::optional<CapturedPayload>(std::move(payload));
}

std::optional<std::optional<CapturedPayload>> plainText(const Pasteboard &pasteboard, const QStringList &types)
{
    const auto type = firstPresent(types, {pasteboardType::plainTextUtf8, pasteboardType::plainText});
    if (!type)
        return std::nullopt;
    const QByteArray bytes = pasteboard.data(*type);
    if (tooLarge(bytes))
        return std::optional<CapturedPayload>();
    QString text = QString::fromUtf8(bytes);
    if (isBlank(text))
        return std::optional<CapturedPayload>();
    CapturedPayload payload;
    payload.contentType = ContentType::Text;
    payload.byteSize = text.toUtf8().size();
    payload.contentHash = ContentHasher::hash(QStringView(text));
    payload.text = std::move(text);
    return std::optional<CapturedPayload>(std::move(payload));
}

std::optional<CapturedPayload> image(const Pasteboard &pasteboard, const QStringList &types)
{
    QString type;
    if (types.contains(QLatin1String(pasteboardType::png)))
        type = QLatin1String(pasteboardType::png);
    for (qsizetype i = 0; type.isEmpty() && i < types.size(); ++i) {
        if (types[i].startsWith(QLatin1String("image/")))
            type = types[i];
    }
    if (type.isEmpty())
        return std::nullopt;
    const QImage decoded = ImageCoding::decode(pasteboard.data(type));
    if (decoded.isNull()) {
        qCInfo(log::capture) << "Skipped an image that does not decode or exceeds the decoder's memory limit";
        return std::nullopt;
    }
    const std::optional<QByteArray> png = ImageCoding::pngData(decoded);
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

} // namespace

std::optional<CapturedPayload> read(const Pasteboard &pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.isEmpty())
        return std::nullopt;
    if (auto files = fileList(pasteboard, types))
        return files;
    if (auto decided = richText(pasteboard, types))
        return *decided;
    if (auto decided = plainText(pasteboard, types))
        return *decided;
    return image(pasteboard, types);
}

} // namespace ferrow::PasteboardReader
