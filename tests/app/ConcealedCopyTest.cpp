#include "app/AppFixture.h"

#include <QMimeData>

namespace ferrow::test {
namespace {

// Issue 11: the recovery key is the master key; it must never become a clip.
class ConcealedCopyTest : public AppFixture {};

TEST_F(ConcealedCopyTest, TheCopiedRecoveryKeyIsPasteableButNeverRecorded)
{
    environment();
    const QString key = QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345-6789-ABCD-EFGH-JKMN-PQRS-TVWX");
    environment().copyConcealed(key);
    environment().monitor().poll();
    const QMimeData *written = pasteboard.writtenContent();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->text(), key);
    EXPECT_EQ(written->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_TRUE(written->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(items().count(), 0);
    // Even when our own-write mark is spent, the markers keep it out of the history.
    pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), key.toUtf8()},
                                    {QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")}});
    environment().monitor().poll();
    EXPECT_EQ(items().count(), 0);
}

} // namespace
} // namespace ferrow::test
