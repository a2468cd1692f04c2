#pragma once

#include "db/DatabaseMigrator.h"

// The history database's schema, built by five migrations in this order:
// "v1", "v2_sync", "v3_normalize_ids", "v4_local_content_hash", "v5_pinboard_sync", "v6_large_columns_last".
namespace ferrow::Migrations {

DatabaseMigrator migrator();

} // namespace ferrow::Migrations
