#pragma once

#include "support/Timestamp.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstddef>
#include <optional>

struct sqlite3_stmt;

namespace ferrow {

class Connection;

// One prepared statement on a Connection: prepared in the constructor, finalized in the
// destructor, move-only. Parameters are bound by 1-based index; columns are read by
// 0-based index after step() returned true, and every getter returns an owning value.
// A required getter on NULL, or on a value of another storage class, throws DecodingError
// (never a silent 0 or empty text); the optional... getters give no value for NULL.
// Lives no longer than its Connection, i.e. inside the callable of one access. When it
// goes, the connection keeps it for the next Statement with the same SQL text, which then
// starts unbound and from the first row, exactly like a newly prepared one.
class Statement {
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::nullptr_t);
    Statement &bind(int index, int value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, double value);
    Statement &bind(int index, bool value);
    Statement &bind(int index, const QString &value); // UTF-8 text; a null QString binds ''
    Statement &bind(int index, const QByteArray &value); // blob
    Statement &bind(int index, Timestamp value); // the stored date text (DatabaseDate)
    template<typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Text or blob? Say so with QString or QByteArray.
    Statement &bind(int index, const char *) = delete;

    // Binds the arguments to parameters 1..n in order.
    template<typename... Args>
    Statement &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances; true when a row is ready. Throws DatabaseError.
    bool step();
    // Steps to the end, ignoring rows.
    void run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;

    QString text(int column) const;
    QByteArray blob(int column) const; // also reads text columns as their UTF-8 bytes
    qint64 integer(int column) const;
    double real(int column) const; // accepts integers
    bool boolean(int column) const;
    Timestamp timestamp(int column) const;

    std::optional<QString> optionalText(int column) const;
    std::optional<QByteArray> optionalBlob(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<bool> optionalBoolean(int column) const;
    std::optional<Timestamp> optionalTimestamp(int column) const;

    QString sql() const;

private:
    void check(int resultCode) const;
    void requireType(int column, int storageClass, const char *expected) const;
    [[noreturn]] void failDecoding(int column, const QString &problem) const;

    Connection *m_connection = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    void keepOrFinalize() noexcept;
    void noteTablesAfterForeignSchemaChange();

    QByteArray m_sqlKey; // the UTF-8 text the connection keeps the statement under
    QSet<QString> m_readTables;
    QSet<QString> m_writtenTables;
    bool m_changesSchema = false;
    quint64 m_schemaGeneration = 0;
    bool m_started = false;
};

} // namespace ferrow
