/*
 * Defines the logging category that the service's qCWarning calls use.
 */
#include "ServiceLog.h"

namespace ferrow::log {
Q_LOGGING_CATEGORY(service, "com.kestova.ferrow.service")
} // namespace ferrow::log
