#pragma once

#include "support/Failure.h"

namespace ferrow {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// Failure to register or unregister the login item; description() says why.
class LoginItemFailure : public Failure {
public:
    using Failure::Failure;
};

// Starting this application when the user logs in. Main thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual LoginItemStatus status() const = 0;
    // Both throw LoginItemFailure.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace ferrow
