#pragma once

#include "support/Log.h"

#include <QString>

#include <exception>

namespace ferrow {

// Runs one store write the panel asked for. A failure leaves the clip or pinboard as it
// was (the next delivery of the lists shows the true state) and is logged by the step's
// name and the store's reason, never with the clip's content.
template<typename Write>
void writeLogged(const char *what, Write &&write)
{
    try {
        write();
    } catch (const std::exception &error) {
        qCWarning(log::panel).noquote() << what << "failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace ferrow
