#include "platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ferrow {

QtPasteboard::QtPasteboard(QObject *parent)
    : Pasteboard(parent)
    , m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onClipboardChanged();
    });
}

QStringList QtPasteboard::types() const
{
    if (!m_types) {
        QStringList kept;
        if (const QMimeData *content = m_clipboard->mimeData(QClipboard::Clipboard)) {
            for (const QString &type : content->formats()) {
                if (!pasteboardType::isMetaTarget(type))
                    kept.append(type);
            }
        }
        m_types = kept;
    }
    return *m_types;
}

QByteArray QtPasteboard::data(const QString &type) const
{
    const auto cached = m_data.constFind(type);
    if (cached != m_data.cend())
        return *cached;
    QByteArray bytes;
    if (types().contains(type)) {
        if (const QMimeData *content = m_clipboard->mimeData(QClipboard::Clipboard))
            bytes = content->data(type);
    }
    m_data.insert(type, bytes);
    return bytes;
}

void QtPasteboard::write(std::unique_ptr<QMimeData> content)
{
    Q_ASSERT(content);
    m_writing = true;
    m_clipboard->setMimeData(content.release(), QClipboard::Clipboard);
    m_writing = false;
    bump();
}

void QtPasteboard::onClipboardChanged()
{
    if (m_writing)
        return;
    bump();
}

void QtPasteboard::bump()
{
    m_types.reset();
    m_data.clear();
    ++m_changeCount;
    Q_EMIT changed();
}

} // namespace ferrow
