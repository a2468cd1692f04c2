#pragma once

#include "app/PlatformServices.h"

#include <memory>

namespace ferrow {

// Desktop services that do nothing, for the screenshot mode: it draws views of sample
// data off-screen and must neither reach a display server nor read the clipboard, the
// user's autostart entries or installed applications (their icons would make the
// pictures differ from one machine to the next). Synthetic input reports itself granted,
// so the views show the permission as given.
class SnapshotPlatform {
public:
    SnapshotPlatform();
    ~SnapshotPlatform();
    SnapshotPlatform(const SnapshotPlatform &) = delete;
    SnapshotPlatform &operator=(const SnapshotPlatform &) = delete;

    PlatformServices services() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace ferrow
