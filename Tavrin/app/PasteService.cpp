/*
 * Turns a stored clip back into clipboard content and posts the paste key. writeToPasteboard
 * builds one QMimeData for the clip's content type, reading rich text and image bytes from the
 * blob store through readBlob, and hands it to the pasteboard in a single write. writeConcealed
 * does the same for a secret, adding the marker forms. sendPasteKeystroke posts the key only when
 * synthetic input is granted. setFileList is also used when capture rebuilds a file list.
 */
#include "PasteService.h"

#include "ImageCoding.h"

#include "platform/Pasteboard.h"
#include "platform/SyntheticInput.h"
#include "store/ClipboardItem.h"
#include "support/Log.h"

#include <QMimeData>
#include <QUrl>

namespace ferrow {

namespace {

// Returns nothing for a clip without a blob name, and swallows a Failure from the store, so the
// caller falls back just as it does for an absent blob.
std::optional<QByteArray> readBlob(const BlobStore &blobs, const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    try {
        return blobs.read(*name);
    } catch (const Failure &) {
        return std::nullopt; // a missing or unreadable file degrades the paste, silently
    }
}

} // namespace

void setFileList(QMimeData &content, const QStringList &paths)
{
    QList<QUrl> urls;
    QByteArray gnome("copy");
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    content.setUrls(urls);
    // File managers on GNOME and its relatives paste files only from this form.
    content.setData(QLatin1String(pasteboardType::gnomeCopiedFiles), gnome);
}

void PasteService::writeToPasteboard(const ClipboardItem &item, bool plainTextOnly) const
{
    auto content = std::make_unique<QMimeData>();
    const QString text = item.text.value_or(QString());
    switch (item.contentType) {
    case ContentType::Text:
        content->setText(text);
        break;
    case ContentType::RichText:
        // A plain-text-only paste leaves out the RTF form, so only the text below reaches the
        // clipboard.
        if (!plainTextOnly) {
            if (const auto rtf = readBlob(m_blobs, item.blobPath))
                content->setData(QLatin1String(pasteboardType::rtf), *rtf);
        }
        content->setText(text);
        break;
    case ContentType::Image:
        if (const auto bytes = readBlob(m_blobs, item.blobPath)) {
            const QImage image = ImageCoding::decode(*bytes);
            if (!image.isNull())
                content->setImageData(image);
        }
        break;
    case ContentType::FileList:
        if (item.filePaths && !item.filePaths->isEmpty())
            setFileList(*content, *item.filePaths);
        else
            content->setText(text);
        break;
    }
    m_pasteboard->write(std::move(content));
}

void PasteService::writeConcealed(const QString &secret) const
{
    auto content = std::make_unique<QMimeData>();
    content->setText(secret);
    content->setData(QLatin1String(pasteboardType::concealed), QByteArray());
    content->setData(QLatin1String(pasteboardType::passwordManagerHint), QByteArrayLiteral("secret"));
    m_pasteboard->write(std::move(content));
}

void PasteService::sendPasteKeystroke() const
{
    if (!m_input->isGranted()) {
        qCInfo(log::paste) << "Paste keystroke skipped: Accessibility not granted";
        return;
    }
    m_input->postPaste();
}

} // namespace ferrow
