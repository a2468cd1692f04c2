#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The process's own memory figures, as the kernel reports them in /proc/self/status.
namespace ferrow::bench {

// The figure on the line named `field` ("VmRSS", "RssAnon", …) in KiB; -1 when it cannot be read.
inline qint64 procStatusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace ferrow::bench
