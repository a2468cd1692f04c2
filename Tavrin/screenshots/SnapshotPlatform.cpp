#include "SnapshotPlatform.h"

#include "platform/LoginItem.h"
#include "platform/Pasteboard.h"
#include "platform/ShortcutRegistry.h"
#include "platform/SourceAppResolver.h"
#include "platform/SyntheticInput.h"
#include "platform/WindowFocus.h"

#include <QMimeData>

namespace ferrow {

namespace {

// The change count stays 0 and writes are dropped, so nothing written here can ever be read back.
class EmptyPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return 0; }
    QStringList types() const override { return {}; }
    QByteArray data(const QString &) const override { return {}; }
    void write(std::unique_ptr<QMimeData>) override {}
    void keepAfterOwnerLeaves(qint64, std::unique_ptr<QMimeData>) override {}
};

class NoSourceApps final : public SourceAppResolver {
public:
    SourceApp current() const override { return {}; }
    QIcon icon(const std::optional<QString> &) const override { return {}; }
};

// Granted, so permission prompts never show, yet postPaste returns false, so any paste attempt
// reports failure.
class GrantedInput final : public SyntheticInput {
public:
    bool isGranted() const override { return true; }
    bool postPaste() override { return false; }
};

class NoFocus final : public WindowFocus {
public:
    std::optional<WindowRef> frontWindow() const override { return std::nullopt; }
    bool activate(const WindowRef &) override { return false; }
    void bringForward(QWindow *) override {}
    bool hasCompositor() const override { return false; }
};

// Every name reads as unavailable with no key combination, and defining or changing one is
// ignored.
class NoShortcuts final : public ShortcutRegistry {
public:
    void define(const QString &, QKeyCombination) override {}
    std::optional<QKeyCombination> shortcut(const QString &) const override { return std::nullopt; }
    void setShortcut(const QString &, std::optional<QKeyCombination>) override {}
    ShortcutState state(const QString &) const override { return ShortcutState::unavailable; }
};

class NoLoginItem final : public LoginItem {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    void registerItem() override {}
    void unregisterItem() override {}
};

} // namespace

// Parts lives on the heap and is never replaced, so the addresses services() returns stay fixed
// for the platform's lifetime.
struct SnapshotPlatform::Parts {
    EmptyPasteboard pasteboard;
    NoSourceApps sourceApps;
    GrantedInput input;
    NoFocus focus;
    NoShortcuts shortcuts;
    NoLoginItem loginItem;
};

SnapshotPlatform::SnapshotPlatform() : m_parts(std::make_unique<Parts>()) {}

SnapshotPlatform::~SnapshotPlatform() = default;

// Const, yet it returns non-const pointers: constness stops at the unique_ptr, so callers may call
// the stubs' mutating methods.
PlatformServices SnapshotPlatform::services() const
{
    Parts &p = *m_parts;
    return {&p.pasteboard, &p.sourceApps, &p.input, &p.focus, &p.shortcuts, &p.loginItem};
}

} // namespace ferrow
