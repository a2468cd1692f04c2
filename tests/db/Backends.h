#pragma once

#include "db/DatabasePool.h"
#include "db/DatabaseQueue.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace ferrow::test {

// The two writers the same test bodies run on: the private in-memory queue and a pool on
// a file in the test's own folder.
struct QueueBackend {
    std::shared_ptr<DatabaseWriter> open(DatabaseConfiguration configuration = {})
    {
        return DatabaseQueue::openInMemory(std::move(configuration));
    }
};

struct PoolBackend {
    TempDir dir;
    std::shared_ptr<DatabaseWriter> open(DatabaseConfiguration configuration = {})
    {
        return DatabasePool::open(dir.filePath(QStringLiteral("test.sqlite")), std::move(configuration));
    }
};

using Backends = ::testing::Types<QueueBackend, PoolBackend>;

struct BackendNames {
    template<typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, QueueBackend> ? "Queue" : "Pool";
    }
};

} // namespace ferrow::test
