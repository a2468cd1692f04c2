#pragma once

#include <QLoggingCategory>

// One logging category per component, all under "com.kestova.ferrow".
// Secrets, tokens, clip text and passphrases are never logged.
namespace ferrow::log {
Q_DECLARE_LOGGING_CATEGORY(lifecycle)
Q_DECLARE_LOGGING_CATEGORY(app)
Q_DECLARE_LOGGING_CATEGORY(panel)
Q_DECLARE_LOGGING_CATEGORY(paste)
Q_DECLARE_LOGGING_CATEGORY(capture)
Q_DECLARE_LOGGING_CATEGORY(launch)
Q_DECLARE_LOGGING_CATEGORY(account)
Q_DECLARE_LOGGING_CATEGORY(auth)
Q_DECLARE_LOGGING_CATEGORY(realtime)
Q_DECLARE_LOGGING_CATEGORY(sync)
Q_DECLARE_LOGGING_CATEGORY(store)
} // namespace ferrow::log
