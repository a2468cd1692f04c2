/*
 * Keeps the clipboard as an ordered list of (type, bytes) pairs and serves types() and data() from
 * it. write() and simulateForeignCopy() replace that list and then call bump(), which raises the
 * change count, drops any kept content and the recorded data() reads, and emits changed(). Content
 * is kept only when its count matches the current change count. simulateOwnerGone() swaps kept
 * content in without starting a new change.
 */
#include "platform/FakePasteboard.h"

#include <QBuffer>
#include <QImage>

namespace ferrow {

QStringList FakePasteboard::types() const
{
    QStringList result;
    // Types come out in stored order: a foreign copy's preference order, or the written formats
    // followed by their PNG.
    for (const auto &[type, bytes] : m_content)
        result.append(type);
    return result;
}

QByteArray FakePasteboard::data(const QString &type) const
{
    // Each request is logged before any check, so reads while unresponsive and reads of absent
    // types still show in dataRequests().
    m_dataRequests.append(type);
    if (m_unresponsive)
        return {};
    for (const auto &[candidate, bytes] : m_content) {
        if (candidate == type)
            return bytes;
    }
    return {};
}

void FakePasteboard::write(std::unique_ptr<QMimeData> content)
{
    Q_ASSERT(content);
    // Reads the content before the pointer is moved into m_written; in the other order it would be
    // read through a null pointer.
    replaceContent(*content);
    m_written = std::move(content);
    ++m_writeCount;
    // bump() also drops kept content, so content kept for the previous change never outlives this
    // write.
    bump();
}

void FakePasteboard::keepAfterOwnerLeaves(qint64 count, std::unique_ptr<QMimeData> content)
{
    // A stale count, such as one taken before a later write or foreign copy, is ignored and the
    // content is destroyed with the argument.
    if (count == m_changeCount)
        m_kept = std::move(content);
}

void FakePasteboard::simulateOwnerGone()
{
    if (!m_kept) {
        simulateForeignCopy({});
        return;
    }
    // Served without bump(), so the change count stays the same; the kept copy is released only
    // after it has been read.
    replaceContent(*m_kept);
    m_kept.reset();
}

// Content set from here reads back as its raw formats; an image set through
// setImageData is offered as PNG, like a real clipboard would.
void FakePasteboard::replaceContent(const QMimeData &content)
{
    m_content.clear();
    for (const QString &format : content.formats()) {
        // Qt's internal image format is skipped; the image reaches the list as PNG below instead.
        if (format == QLatin1String("application/x-qt-image"))
            continue;
        m_content.append({format, content.data(format)});
    }
    if (content.hasImage()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        qvariant_cast<QImage>(content.imageData()).save(&buffer, "PNG");
        // The PNG is appended after every raw format, so it is always the last type listed.
        m_content.append({QString::fromLatin1(pasteboardType::png), png});
    }
}

void FakePasteboard::simulateForeignCopy(const QList<Representation> &representations)
{
    m_content = representations;
    bump();
}

void FakePasteboard::bump()
{
    m_kept.reset();
    m_dataRequests.clear();
    ++m_changeCount;
    Q_EMIT changed();
}

} // namespace ferrow
