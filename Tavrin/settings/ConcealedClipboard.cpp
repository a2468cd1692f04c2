/*
 * Writes a secret to the pasteboard with two concealment markers and tells the monitor to ignore
 * the change this write causes.
 */
#include "settings/ConcealedClipboard.h"

#include "app/ClipboardMonitor.h"
#include "platform/Pasteboard.h"

#include <QMimeData>

#include <memory>

namespace ferrow::ConcealedClipboard {

void copy(ClipboardMonitor &monitor, const QString &secret)
{
    auto content = std::make_unique<QMimeData>();
    content->setText(secret);
    content->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    content->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    Pasteboard &pasteboard = monitor.pasteboard();
    // Set before the write, to one past the current count, so the monitor treats the change from
    // this write as its own.
    monitor.setSuppressedChangeCount(pasteboard.changeCount() + 1);
    pasteboard.write(std::move(content));
}

} // namespace ferrow::ConcealedClipboard
