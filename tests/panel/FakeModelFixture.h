#pragma once

#include "app/FakePanelModel.h"
#include "panel/HistoryPanelView.h"

#include "QStringPrinting.h"
#include "SampleClips.h"
#include "WaitFor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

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

    // The panel over the model, shown, with motion off.
    HistoryPanelView &panel()
    {
        view = std::make_unique<HistoryPanelView>(model, true, /*reduceMotion=*/true);
        view->show();
        return *view;
    }

    TempDir dir;
    BlobStore blobs;
    FakePanelModel model;
    std::unique_ptr<HistoryPanelView> view;
};

} // namespace ferrow::test
