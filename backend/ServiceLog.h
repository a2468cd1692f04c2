#pragma once

#include <QLoggingCategory>

// The local service logs requests by method and path only: never bodies, tokens or keys.
namespace ferrow::log {
Q_DECLARE_LOGGING_CATEGORY(service)
} // namespace ferrow::log
