#pragma once

#include "HttpMessage.h"
#include "PgConnection.h"
#include "support/Failure.h"

#include <QStringList>

namespace ferrow::service {

// A table the REST interface exposes, with the only names a request may use.
struct ExposedTable {
    QString name;
    QStringList columns;   // readable, in table order
    QStringList writable;  // may appear in an insert or patch body
    QStringList key;       // the conflict target of inserts
    bool announcesChanges; // rows are sent over realtime to their owner
};

const ExposedTable *findTable(QStringView name);

// A request outside the subset the client uses; answered 400 and recorded.
class RestRefusal : public Failure {
public:
    using Failure::Failure;
};

// One statement translated from a rest/v1 request. Names come only from ExposedTable, values
// only travel as bound parameters. Reads return one text value: the JSON array of rows.
// Writes return (row JSON, inserted flag, key JSON) per written row, for the realtime fan-out.
struct RestStatement {
    enum class Kind { Read, Insert, Update };
    Kind kind = Kind::Read;
    const ExposedTable *table = nullptr;
    QByteArray sql;
    PgParams params;
    // An insert asked for its stored rows back: a fourth column carries each one's JSON.
    bool answersRows = false;
};

// Throws RestRefusal for anything but select/order/limit with eq., gt., is.null and
// not.is.null filters on GET; inserts with ignore-duplicates or merge-duplicates on POST;
// filtered patches on PATCH; "return=minimal", and "return=representation" (with an optional
// select) on inserts.
RestStatement translateRestRequest(const HttpRequest &request);

} // namespace ferrow::service
