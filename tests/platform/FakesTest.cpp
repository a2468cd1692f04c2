// The fakes stand in for the desktop in the app's tests; they must keep the contracts of
// the interfaces they fake.
#include "platform/FakePasteboard.h"
#include "platform/FakeShortcutRegistry.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace ferrow;

// The fake's change count rises on each foreign copy, own write and owner loss, as a real
// clipboard's does; writeCount counts only the app's own writes.
TEST(FakePasteboard, CountsLikeTheRealClipboard)
{
    FakePasteboard pasteboard;
    pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), "a"}});
    EXPECT_EQ(pasteboard.changeCount(), 1);

    auto image = std::make_unique<QMimeData>();
    image->setImageData(QImage(2, 2, QImage::Format_ARGB32));
    pasteboard.write(std::move(image));
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_EQ(pasteboard.writeCount(), 1);
    // Image data written by the app is offered only as PNG, and the bytes read back decode to an
    // image.
    EXPECT_EQ(pasteboard.types(), QStringList{QStringLiteral("image/png")});
    EXPECT_FALSE(QImage::fromData(pasteboard.data(QStringLiteral("image/png"))).isNull());

    // Losing the owner raises the count to 3 and leaves no types on offer.
    pasteboard.simulateOwnerGone();
    EXPECT_EQ(pasteboard.changeCount(), 3);
    EXPECT_TRUE(pasteboard.types().isEmpty());

    pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), "b"}});
    // While unresponsive, a data request returns empty bytes but is still recorded by its type, so
    // a test can see what was asked for.
    pasteboard.setUnresponsive(true);
    EXPECT_TRUE(pasteboard.data(QStringLiteral("text/plain")).isEmpty());
    EXPECT_EQ(pasteboard.dataRequests(), QStringList{QStringLiteral("text/plain")});
}

TEST(FakeShortcutRegistry, FiresOnlyWhileActive)
{
    const QString name = QStringLiteral("toggleHistoryPanel");
    const QKeyCombination ctrlAltV(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V);
    FakeShortcutRegistry registry;
    int fired = 0;
    QObject::connect(&registry, &ShortcutRegistry::activated, [&] { ++fired; });

    EXPECT_FALSE(registry.press(name)); // not defined
    // A value stored before define wins over the default passed to define, so shortcut() reports
    // Ctrl+Shift+V rather than Ctrl+Alt+V.
    registry.setStored(name, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V));
    registry.define(name, ctrlAltV);
    EXPECT_EQ(registry.shortcut(name), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V));
    EXPECT_TRUE(registry.press(name));

    // Clearing the shortcut makes the name inactive, and presses then fire nothing.
    registry.setShortcut(name, std::nullopt);
    EXPECT_EQ(registry.state(name), ShortcutState::inactive);
    EXPECT_FALSE(registry.press(name));

    // Once Ctrl+Alt+V is held elsewhere, choosing it gives a conflict that does not fire either,
    // so fired stays at the one earlier successful press.
    registry.holdElsewhere(ctrlAltV);
    registry.setShortcut(name, ctrlAltV);
    EXPECT_EQ(registry.state(name), ShortcutState::conflict);
    EXPECT_FALSE(registry.press(name));
    EXPECT_EQ(fired, 1);
}
