/*
 * Builds the title and explanation of the alert shown when the history database will not open. The
 * explanation depends on the SQLite result code carried by the failure: a file SQLite rejects is
 * named by its path, with a note that it was left unchanged, and any other failure points at the
 * data folder.
 */
#include "FatalStartupText.h"

#include "db/DatabaseError.h"
#include "store/AppDatabase.h"
#include "support/Brand.h"

#include <QDir>

#include <sqlite3.h>

namespace ferrow {

namespace {

// Only a path strictly inside the home folder is shortened: with home "/home/u", "/home/u/data"
// becomes "~/data", while "/home/u" itself is shown unchanged.
QString shownPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const QString home = QDir::homePath();
    return native.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + native.mid(home.size()) : native;
}

// The SQLite result code behind the failure, 0 when it was no database error.
int databaseResultCode(const std::exception_ptr &failure)
{
    if (!failure)
        return 0;
    try {
        // Rethrowing is how the stored exception's type is tested; a null pointer or anything that
        // is not a DatabaseError gives 0, which selects the folder text.
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return error.resultCode();
    } catch (...) {
        return 0;
    }
}

} // namespace

FatalStartupText FatalStartupText::forFailure(const std::exception_ptr &failure, const QString &dataDirectory)
{
    FatalStartupText text;
    text.message = Brand::name() + QStringLiteral(" could not open its database");
    const QString file = shownPath(QDir(dataDirectory).filePath(AppDatabase::fileName));
    const QString leftAlone = QStringLiteral(" ") + Brand::name()
        + QStringLiteral(" has not changed it; move it elsewhere to start with an empty history.");
    switch (databaseResultCode(failure)) {
    case SQLITE_NOTADB:
        text.informative = file + QStringLiteral(" is not a database.") + leftAlone;
        break;
    case SQLITE_CORRUPT:
        text.informative = file + QStringLiteral(" is damaged.") + leftAlone;
        break;
    default:
        text.informative = QStringLiteral("The history lives in ") + shownPath(dataDirectory)
            + QStringLiteral(". If that folder is missing or unwritable, ") + Brand::name()
            + QStringLiteral(" cannot run.");
    }
    return text;
}

} // namespace ferrow
