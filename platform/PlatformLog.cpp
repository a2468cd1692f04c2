/*
 * Defines the platform logging category that the header declares.
 */
#include "platform/PlatformLog.h"

namespace ferrow::log {
Q_LOGGING_CATEGORY(platform, "com.kestova.ferrow.platform")
} // namespace ferrow::log
