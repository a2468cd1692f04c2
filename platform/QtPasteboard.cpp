#include "platform/QtPasteboard.h"

#include "platform/PlatformLog.h"
#include "platform/X11SelectionProbe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ferrow {

namespace {
// Long enough for a busy owner on a loaded desktop, short enough not to be felt.
constexpr std::chrono::milliseconds ownerDeadline{250};

std::unique_ptr<QMimeData> copyOf(const QMimeData &content)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString &format : content.formats()) {
        if (format != QLatin1String("application/x-qt-image"))
            copy->setData(format, content.data(format));
    }
    if (content.hasImage())
        copy->setImageData(content.imageData());
    return copy;
}
} // namespace

QtPasteboard::QtPasteboard(QObject *parent)
    : Pasteboard(parent)
    , m_clipboard(QGuiApplication::clipboard())
    , m_probe(std::make_unique<X11SelectionProbe>())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onClipboardChanged();
    });
}

QtPasteboard::~QtPasteboard() = default;

bool QtPasteboard::ownerAnswers() const
{
    if (m_clipboard->ownsClipboard() || m_probe->ownerAnswers(ownerDeadline))
        return true;
    qCWarning(log::platform) << "The clipboard owner did not answer; its content is skipped";
    return false;
}

QStringList QtPasteboard::types() const
{
    if (!m_types) {
        QStringList kept;
        const QMimeData *content = ownerAnswers() ? m_clipboard->mimeData(QClipboard::Clipboard) : nullptr;
        if (content) {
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
    // types() is empty for an owner that did not answer, so nothing more is asked of it.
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
    // PRIMARY changes are not counted, so the copy for it needs no care. Clearing the
    // clipboard leaves the user's selection alone.
    if (m_clipboard->supportsSelection() && !content->formats().isEmpty())
        m_clipboard->setMimeData(copyOf(*content).release(), QClipboard::Selection);
    m_writing = true;
    m_clipboard->setMimeData(content.release(), QClipboard::Clipboard);
    m_writing = false;
    bump();
}

void QtPasteboard::keepAfterOwnerLeaves(qint64 count, std::unique_ptr<QMimeData> content)
{
    if (count == m_changeCount && !m_clipboard->ownsClipboard())
        m_kept = std::move(content);
}

void QtPasteboard::onClipboardChanged()
{
    if (m_writing || serveKeptContent())
        return;
    bump();
}

// The owner went away (the selection has none now) and its content was kept: take the
// selection with that content, so a paste still gets what was copied.
bool QtPasteboard::serveKeptContent()
{
    if (!m_kept || m_probe->hasOwner())
        return false;
    m_writing = true;
    m_clipboard->setMimeData(m_kept.release(), QClipboard::Clipboard);
    m_writing = false;
    m_types.reset();
    m_data.clear();
    qCInfo(log::platform) << "The clipboard's owner went away; its content stays available";
    return true;
}

void QtPasteboard::bump()
{
    m_kept.reset();
    m_types.reset();
    m_data.clear();
    ++m_changeCount;
    Q_EMIT changed();
}

} // namespace ferrow
