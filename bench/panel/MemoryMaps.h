#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ferrow::bench {

// The process's memory per mapping, from /proc/self/smaps, summed by what is mapped: a
// file's path, "[heap]", "[stack]" or "[anonymous]" for the rest (thread stacks, malloc's
// other arenas, large allocations). Figures in KiB.
struct MappingUse {
    qint64 pss = 0;
    qint64 anonymous = 0;     // private pages not backed by a file
    qint64 privateDirty = 0;  // written pages only this process holds
};

using MemoryMaps = QMap<QByteArray, MappingUse>;

inline MemoryMaps readMemoryMaps()
{
    MemoryMaps maps;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return maps;
    MappingUse *current = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (!fields[0].endsWith(':')) { // a mapping's header: range perms offset dev inode [path]
            const QByteArray name = fields.size() >= 6 ? fields[5] : QByteArrayLiteral("[anonymous]");
            current = &maps[name];
            continue;
        }
        if (!current || fields.size() < 2)
            continue;
        const qint64 kib = fields[1].toLongLong();
        if (fields[0] == "Pss:")
            current->pss += kib;
        else if (fields[0] == "Anonymous:")
            current->anonymous += kib;
        else if (fields[0] == "Private_Dirty:")
            current->privateDirty += kib;
    }
    return maps;
}

// The `count` mappings whose PSS grew most from `before` to `after`.
inline void printGrowth(const char *when, const MemoryMaps &before, const MemoryMaps &after, int count)
{
    struct Row {
        QByteArray name;
        MappingUse growth;
    };
    std::vector<Row> rows;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const MappingUse old = before.value(it.key());
        rows.push_back({it.key(),
                        {it->pss - old.pss, it->anonymous - old.anonymous, it->privateDirty - old.privateDirty}});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.growth.pss > b.growth.pss; });
    std::printf("  %s, growth per mapping (KiB: PSS, anonymous, private dirty):\n", when);
    for (int i = 0; i < std::min<int>(count, int(rows.size())); ++i)
        std::printf("    %+7lld %+7lld %+7lld  %s\n", qlonglong(rows[i].growth.pss), qlonglong(rows[i].growth.anonymous),
                    qlonglong(rows[i].growth.privateDirty), rows[i].name.constData());
}

} // namespace ferrow::bench
