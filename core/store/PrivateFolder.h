#pragma once

#include "support/Failure.h"

#include <QFileDevice>
#include <QString>

namespace ferrow {

// Folders and files that hold clip data: everything the user copied, so no other local user
// may read them (Linux's default umask would make them world-readable).
namespace PrivateFolder {

class Failure : public ferrow::Failure {
public:
    using ferrow::Failure::Failure;
};

// Mode of every file written into a private folder (0600).
inline constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `path` (and missing parents) as a folder only its owner can enter (0700). An existing
// folder is accepted when the current user owns it, and its mode is narrowed to 0700; a file in
// the way or a folder of another user is refused.
void ensure(const QString &path);

} // namespace PrivateFolder

} // namespace ferrow
