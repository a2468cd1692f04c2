/*
 * Defines the categories the header declares, each named by the shared prefix plus its component,
 * so Qt logging rules can turn one component on or off, or all of them with a wildcard.
 */
#include "Log.h"

namespace ferrow::log {
Q_LOGGING_CATEGORY(lifecycle, "com.kestova.ferrow.lifecycle")
Q_LOGGING_CATEGORY(app, "com.kestova.ferrow.app")
Q_LOGGING_CATEGORY(panel, "com.kestova.ferrow.panel")
Q_LOGGING_CATEGORY(paste, "com.kestova.ferrow.paste")
Q_LOGGING_CATEGORY(capture, "com.kestova.ferrow.capture")
Q_LOGGING_CATEGORY(launch, "com.kestova.ferrow.launch")
Q_LOGGING_CATEGORY(account, "com.kestova.ferrow.account")
Q_LOGGING_CATEGORY(auth, "com.kestova.ferrow.auth")
Q_LOGGING_CATEGORY(realtime, "com.kestova.ferrow.realtime")
Q_LOGGING_CATEGORY(sync, "com.kestova.ferrow.sync")
Q_LOGGING_CATEGORY(store, "com.kestova.ferrow.store")
} // namespace ferrow::log
