#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrow::test {

// A private folder per test, removed with the test; never a fixed name in the working directory.
class TempDir {
public:
    TempDir() { EXPECT_TRUE(m_dir.isValid()) << "cannot create a temporary folder"; }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace ferrow::test
