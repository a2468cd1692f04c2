#pragma once

#include "app/FakePanelModel.h"

#include "QStringPrinting.h"
#include "SampleClips.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ferrow::test {

// A panel model with no database behind it: tests list clips by setting its lists.
// Image clips keep their files in a temporary blob folder.
class FakeModelFixture : public ::testing::Test {
protected:
    FakeModelFixture() : blobs(dir.filePath(QStringLiteral("Blobs"))), model(blobs) {}

    // `count` text clips, "clip 0" the newest, listed as the recent clips.
    void listTexts(int count)
    {
        QList<ClipboardItem> items;
        for (int i = 0; i < count; ++i)
            items << sampleClip(ContentType::Text, QStringLiteral("clip %1").arg(i));
        model.setRecentItems(items);
    }

    template <typename Predicate>
    static void waitFor(Predicate predicate)
    {
        ASSERT_TRUE(QTest::qWaitFor(predicate, 5000));
    }

    TempDir dir;
    BlobStore blobs;
    FakePanelModel model;
};

} // namespace ferrow::test
