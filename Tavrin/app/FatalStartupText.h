#pragma once

#include <QString>

#include <exception>

namespace ferrow {

// The texts of the alert that ends a launch whose history could not be opened. A file that
// SQLite does not recognise is named as such, so the user is not sent hunting for folder
// permissions; the file itself is never touched by the failed open.
struct FatalStartupText {
    QString message;
    QString informative;

    // `failure` is what stopped the environment's creation (null when unknown);
    // `dataDirectory` is the data folder's absolute path, shown with "~" for the home folder.
    static FatalStartupText forFailure(const std::exception_ptr &failure, const QString &dataDirectory);
};

} // namespace ferrow
