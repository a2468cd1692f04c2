#pragma once

namespace ferrow::service {

// backend/schema.sql: the data model a hosted project runs (tables, row rules, triggers).
const char *schemaSql();
// backend/accounts.sql: the local service's own account and session tables.
const char *accountsSql();
// backend/upgrade.sql: brings a data model made from an older schema.sql up to date.
const char *upgradeSql();

} // namespace ferrow::service
