#pragma once

#include <QLoggingCategory>

namespace ferrow::log {
// "com.kestova.ferrow.platform": desktop integration (clipboard, shortcuts, focus, wake).
Q_DECLARE_LOGGING_CATEGORY(platform)
} // namespace ferrow::log
