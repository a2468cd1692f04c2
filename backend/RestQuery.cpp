/*
 * Translates rest/v1 requests into one parameterised PostgreSQL statement each, over a fixed list
 * of exposed tables. translateRestRequest finds the table from the path and hands GET, POST and
 * PATCH to translateRead, translateInsert and translatePatch. Each of these checks every column
 * name against the table's lists through requireColumn or writtenColumns, so only listed names are
 * spliced into the SQL, while filter values and bodies travel in PgParams. Anything outside the
 * accepted subset throws RestRefusal before any SQL is built. Write statements share one RETURNING
 * layout, which RestService reads back by column position.
 */
#include "RestQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ferrow::service {

namespace {

// Built once on first call, and findTable hands out pointers into this list, so they stay valid
// for the rest of the program. profiles reads and writes the same three columns and is keyed on id
// alone. items and folders may read revision but not write it, and are keyed on (user_id, id).
const QList<ExposedTable> &tables()
{
    static const QList<ExposedTable> exposed{
        {QStringLiteral("profiles"),
         {QStringLiteral("id"), QStringLiteral("kdf_salt"), QStringLiteral("key_check")},
         {QStringLiteral("id"), QStringLiteral("kdf_salt"), QStringLiteral("key_check")},
         {QStringLiteral("id")},
         false},
        {QStringLiteral("items"),
         {QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("content_type"), QStringLiteral("ciphertext"),
          QStringLiteral("content_hash"), QStringLiteral("byte_size"), QStringLiteral("pinned"),
          QStringLiteral("folder_id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
          QStringLiteral("deleted_at"), QStringLiteral("revision")},
         {QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("content_type"), QStringLiteral("ciphertext"),
          QStringLiteral("content_hash"), QStringLiteral("byte_size"), QStringLiteral("pinned"),
          QStringLiteral("folder_id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
          QStringLiteral("deleted_at")},
         {QStringLiteral("user_id"), QStringLiteral("id")},
         true},
        {QStringLiteral("folders"),
         {QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("name_ciphertext"),
          QStringLiteral("sort_order"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
          QStringLiteral("deleted_at"), QStringLiteral("revision")},
         {QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("name_ciphertext"),
          QStringLiteral("sort_order"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
          QStringLiteral("deleted_at")},
         {QStringLiteral("user_id"), QStringLiteral("id")},
         true},
    };
    return exposed;
}

QByteArray quoted(const QString &name)
{
    // Only whitelisted names reach here, so plain double quotes are enough.
    return '"' + name.toUtf8() + '"';
}

// Joins quoted names with commas, each one preceded by prefix, e.g. {"id","pinned"} with prefix
// "t." gives t."id", t."pinned".
QByteArray quotedList(const QStringList &names, const QByteArray &prefix = {})
{
    QByteArrayList parts;
    for (const QString &name : names)
        parts << prefix + quoted(name);
    return parts.join(", ");
}

// Returns the name unchanged so that callers can check and use it in one expression; a name that
// is not a readable column refuses the whole request.
QString requireColumn(const ExposedTable &table, const QString &name)
{
    if (!table.columns.contains(name))
        throw RestRefusal(QStringLiteral("Unknown column \"%1\" of table %2").arg(name, table.name));
    return name;
}

// The written row's columns as a JSON object's text, named as they are.
QByteArray jsonObject(const QStringList &columns)
{
    // Each pair is a literal key and the t-aliased column, e.g. key {user_id,id} gives
    // json_build_object('user_id', t."user_id", 'id', t."id")::text; t is the alias that both
    // INSERT and UPDATE give the table.
    QByteArrayList pairs;
    for (const QString &column : columns)
        pairs << "'" + column.toUtf8() + "', t." + quoted(column);
    return "json_build_object(" + pairs.join(", ") + ")::text";
}

// Written rows come back as (row JSON, inserted flag, key JSON) for the realtime fan-out.
QByteArray returning(const ExposedTable &table, const QByteArray &insertedFlag)
{
    // Three columns by position: 0 is the whole written row, 1 is the insertedFlag expression and
    // 2 is the key columns; translateInsert may append a fourth.
    return " RETURNING row_to_json(t)::text, " + insertedFlag + ", " + jsonObject(table.key);
}

// The accepted Prefer tokens; the defaults mean a plain write that answers without rows.
struct Prefer {
    enum class Resolution { None, IgnoreDuplicates, MergeDuplicates };
    Resolution resolution = Resolution::None;
    bool representation = false;
};

// Splits on commas and refuses any token it does not know. With allowResolution false only empty
// tokens and return=minimal pass, so a patch's header is merely checked. A later resolution
// overrides an earlier one, e.g. "resolution=ignore-duplicates, resolution=merge-duplicates"
// yields MergeDuplicates.
Prefer parsePrefer(const QByteArray &header, bool allowResolution)
{
    Prefer prefer;
    for (const QByteArray &raw : header.split(',')) {
        const QByteArray token = raw.trimmed();
        if (token.isEmpty() || token == "return=minimal")
            continue;
        if (allowResolution && token == "resolution=ignore-duplicates")
            prefer.resolution = Prefer::Resolution::IgnoreDuplicates;
        else if (allowResolution && token == "resolution=merge-duplicates")
            prefer.resolution = Prefer::Resolution::MergeDuplicates;
        else if (allowResolution && token == "return=representation")
            prefer.representation = true;
        else
            throw RestRefusal(QStringLiteral("Unsupported preference \"%1\"").arg(QString::fromUtf8(token)));
    }
    return prefer;
}

// Appends one "column=op.value" filter as a condition with a bound value.
void appendFilter(const ExposedTable &table, const QString &column, const QString &expression, const QByteArray &alias,
                  QByteArrayList &conditions, PgParams &params)
{
    // The column is checked first, so an unknown column is refused before its operator is looked
    // at; alias is empty for reads and "t." for patches.
    const QByteArray target = alias + quoted(requireColumn(table, column));
    if (expression == QLatin1String("is.null")) {
        conditions << target + " IS NULL";
    } else if (expression == QLatin1String("not.is.null")) {
        conditions << target + " IS NOT NULL";
    } else if (expression.startsWith(QLatin1String("eq.")) || expression.startsWith(QLatin1String("gt."))) {
        // The text after the three-character operator becomes a bound parameter, numbered by the
        // parameter count after appending. In a patch $1 already holds the body, so "id=eq.5"
        // becomes t."id" = $2, while in a read the first filter gets $1.
        params << expression.mid(3).toUtf8();
        const QByteArray op = expression.startsWith(QLatin1String("eq.")) ? " = $" : " > $";
        conditions << target + op + QByteArray::number(params.size());
    } else {
        throw RestRefusal(QStringLiteral("Unsupported filter \"%1\" on column \"%2\"").arg(expression, column));
    }
}

QByteArray orderClause(const ExposedTable &table, const QString &order)
{
    // Only lowercase letters and underscores with an explicit direction match, e.g.
    // "updated_at.desc,id.asc" gives ORDER BY "updated_at" DESC, "id" ASC, while a bare
    // "updated_at" or an empty value is refused.
    static const QRegularExpression term(QStringLiteral("^([a-z_]+)\\.(asc|desc)$"));
    QByteArrayList terms;
    for (const QString &part : order.split(QLatin1Char(','))) {
        const auto match = term.match(part);
        if (!match.hasMatch())
            throw RestRefusal(QStringLiteral("Unsupported order \"%1\"").arg(part));
        terms << quoted(requireColumn(table, match.captured(1))) + (match.captured(2) == QLatin1String("asc") ? " ASC" : " DESC");
    }
    return " ORDER BY " + terms.join(", ");
}

QStringList selectedColumns(const ExposedTable &table, const QString &select)
{
    // No select, or "*", means every readable column in table order; otherwise the names keep the
    // requested order, repeats included.
    if (select.isEmpty() || select == QLatin1String("*"))
        return table.columns;
    QStringList columns;
    for (const QString &name : select.split(QLatin1Char(',')))
        columns << requireColumn(table, name);
    return columns;
}

RestStatement translateRead(const ExposedTable &table, const HttpRequest &request)
{
    QString select;
    QByteArray order;
    QByteArray limit;
    QByteArrayList conditions;
    PgParams params;
    // select, order and limit are reserved keys and any other key is a column filter. A repeated
    // select, order or limit keeps the last one, while repeated filters all apply, joined with
    // AND.
    for (const auto &[key, value] : request.queryItems()) {
        if (key == QLatin1String("select")) {
            select = value;
        } else if (key == QLatin1String("order")) {
            order = orderClause(table, value);
        } else if (key == QLatin1String("limit")) {
            // At most nine digits, so the text spliced into the SQL stays below 2^31; zero is
            // accepted.
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
            if (!digits.match(value).hasMatch())
                throw RestRefusal(QStringLiteral("Invalid limit"));
            limit = " LIMIT " + value.toUtf8();
        } else {
            appendFilter(table, key, value, {}, conditions, params);
        }
    }
    // The select list is checked only here, after the loop. json_agg gives NULL for no rows and
    // coalesce turns that into [], so the answer always has one row. Example:
    // select=id&pinned=eq.true&limit=10 on items gives ... FROM (SELECT "id" FROM "items" WHERE
    // "pinned" = $1 LIMIT 10) r.
    QByteArray sql = "SELECT coalesce(json_agg(r), '[]'::json)::text FROM (SELECT "
        + quotedList(selectedColumns(table, select)) + " FROM " + quoted(table.name);
    if (!conditions.isEmpty())
        sql += " WHERE " + conditions.join(" AND ");
    sql += order + limit + ") r";
    return {RestStatement::Kind::Read, &table, sql, params};
}

// Accepts a single object, wrapped into a one-element array, or an array whose elements are all
// objects; an empty array passes and yields no rows.
QJsonArray bodyRows(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw RestRefusal(QStringLiteral("Body is not JSON"));
    if (document.isObject())
        return QJsonArray{document.object()};
    for (const QJsonValue &row : document.array()) {
        if (!row.isObject())
            throw RestRefusal(QStringLiteral("Body must be an object or an array of objects"));
    }
    return document.array();
}

// The keys of the first row, each of which must be writable, set the column list for the whole
// body.
QStringList writtenColumns(const ExposedTable &table, const QJsonObject &first)
{
    QStringList columns;
    for (const QString &name : first.keys()) {
        if (!table.writable.contains(name))
            throw RestRefusal(QStringLiteral("Column \"%1\" of table %2 cannot be written").arg(name, table.name));
        columns << name;
    }
    return columns;
}

RestStatement translateInsert(const ExposedTable &table, const HttpRequest &request)
{
    // Parsed before the query items, because a select is allowed only together with
    // return=representation.
    const Prefer prefer = parsePrefer(request.header("prefer"), true);
    // Only an insert that answers with its rows may say which columns they carry.
    QStringList answered;
    for (const auto &[key, value] : request.queryItems()) {
        // Refuses any key but select, a select without return=representation, and a second select.
        if (key != QLatin1String("select") || !prefer.representation || !answered.isEmpty())
            throw RestRefusal(QStringLiteral("Insert takes no query parameters but a select with its rows"));
        answered = selectedColumns(table, value);
    }
    if (prefer.representation && answered.isEmpty())
        answered = table.columns;
    const QJsonArray rows = bodyRows(request.body);
    const QStringList columns = rows.isEmpty() ? QStringList() : writtenColumns(table, rows.first().toObject());
    // Every row must carry exactly the first row's keys, e.g. [{"id":…,"pinned":…},{"id":…}] is
    // refused, so no row gets a NULL for a column that another row sets.
    for (const QJsonValue &row : rows) {
        if (row.toObject().keys() != columns)
            throw RestRefusal(QStringLiteral("All object keys must match"));
    }
    // The whole body is the single parameter $1. json_populate_recordset turns it into rows of the
    // table's type, and only the listed columns are inserted, so the others take their defaults.
    QByteArray sql = "INSERT INTO " + quoted(table.name) + " AS t (" + quotedList(columns) + ") SELECT "
        + quotedList(columns) + " FROM json_populate_recordset(NULL::" + quoted(table.name) + ", $1::json)";
    // Key columns only identify the conflicting row and are never overwritten.
    QStringList updated;
    for (const QString &column : columns) {
        if (!table.key.contains(column))
            updated << column;
    }
    // A merge whose columns are all key columns has nothing to set, so it falls back to DO
    // NOTHING, e.g. an items body of only user_id and id. Without a resolution no ON CONFLICT
    // clause is added.
    if (prefer.resolution == Prefer::Resolution::IgnoreDuplicates
        || (prefer.resolution == Prefer::Resolution::MergeDuplicates && updated.isEmpty())) {
        sql += " ON CONFLICT (" + quotedList(table.key) + ") DO NOTHING";
    } else if (prefer.resolution == Prefer::Resolution::MergeDuplicates) {
        QByteArrayList sets;
        for (const QString &column : updated)
            sets << quoted(column) + " = EXCLUDED." + quoted(column);
        sql += " ON CONFLICT (" + quotedList(table.key) + ") DO UPDATE SET " + sets.join(", ");
    }
    // xmax is 0 for a row this statement inserted and non-zero for one that DO UPDATE changed,
    // which lets the flag tell an insert from a merge; rows skipped by DO NOTHING are not returned
    // at all.
    sql += returning(table, "(t.xmax = 0)");
    // The requested columns become the fourth RETURNING column, which storedRows reads.
    if (prefer.representation)
        sql += ", " + jsonObject(answered);
    // The body was checked above; PostgreSQL parses it again itself, so pass it on as it came.
    const QByteArray json = request.body.trimmed().startsWith('[') ? request.body : '[' + request.body + ']';
    return {RestStatement::Kind::Insert, &table, sql, {json}, prefer.representation};
}

RestStatement translatePatch(const ExposedTable &table, const HttpRequest &request)
{
    // Called only to check the header: a patch accepts no preference but return=minimal.
    parsePrefer(request.header("prefer"), false);
    const QJsonArray rows = bodyRows(request.body);
    // bodyRows has already turned a lone object into a one-element array, so the raw text is
    // checked as well to refuse an array of one.
    if (rows.size() != 1 || request.body.trimmed().startsWith('['))
        throw RestRefusal(QStringLiteral("Patch takes one object"));
    const QStringList columns = writtenColumns(table, rows.first().toObject());
    if (columns.isEmpty())
        throw RestRefusal(QStringLiteral("Patch without columns"));
    // The object, written out compactly, is $1, so the filters appended below take $2 onwards.
    PgParams params{QJsonDocument(rows.first().toObject()).toJson(QJsonDocument::Compact)};
    QByteArrayList conditions;
    for (const auto &[key, value] : request.queryItems())
        appendFilter(table, key, value, "t.", conditions, params);
    // The hosted service refuses updates without a filter as well.
    if (conditions.isEmpty())
        throw RestRefusal(QStringLiteral("Patch without a filter"));
    QByteArrayList sets;
    for (const QString &column : columns)
        sets << quoted(column) + " = r." + quoted(column);
    // json_populate_record yields one row r, and only the body's columns are set from it, so other
    // columns keep their stored values. The flag is the constant false, so every returned row
    // counts as an update.
    const QByteArray sql = "UPDATE " + quoted(table.name) + " AS t SET " + sets.join(", ")
        + " FROM json_populate_record(NULL::" + quoted(table.name) + ", $1::json) AS r WHERE "
        + conditions.join(" AND ") + returning(table, "false");
    return {RestStatement::Kind::Update, &table, sql, params};
}

} // namespace

// Exact, case-sensitive match of the name; nullptr for any other name.
const ExposedTable *findTable(QStringView name)
{
    for (const ExposedTable &table : tables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

RestStatement translateRestRequest(const HttpRequest &request)
{
    const QByteArray prefix = "/rest/v1/";
    // Everything after the prefix must be a table name, e.g. /rest/v1/items finds items, while
    // /rest/v1/items/1 finds nothing and is refused.
    const ExposedTable *table = request.path.startsWith(prefix)
        ? findTable(QString::fromUtf8(request.path.mid(prefix.size())))
        : nullptr;
    if (!table)
        throw RestRefusal(QStringLiteral("Unknown table"));
    // Methods are compared exactly, so a lowercase method falls through to the refusal.
    if (request.method == "GET")
        return translateRead(*table, request);
    if (request.method == "POST")
        return translateInsert(*table, request);
    if (request.method == "PATCH")
        return translatePatch(*table, request);
    throw RestRefusal(QStringLiteral("Method %1 is not supported").arg(QString::fromUtf8(request.method)));
}

} // namespace ferrow::service
