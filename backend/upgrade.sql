-- Brings a data model made from an older schema.sql up to date and leaves a current one as it
-- is: the local service runs it at every start on a schema it keeps, and a hosted project made
-- from an older schema.sql can run it once. Runs in the current schema, as schema.sql does.

-- The dates a device can store (see schema.sql). Added NOT VALID, then validated below once
-- the rows stored before are brought into them.
CREATE OR REPLACE FUNCTION within_device_dates(stamp timestamptz) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT stamp >= timestamptz '0001-01-01 00:00:00+00' AND stamp <= timestamptz '9999-12-31 23:59:59.999+00'
$$;
GRANT EXECUTE ON FUNCTION within_device_dates(timestamptz) TO authenticated;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                   WHERE conrelid = 'items'::regclass AND conname = 'items_dates_in_years_1_to_9999') THEN
        ALTER TABLE items ADD CONSTRAINT items_dates_in_years_1_to_9999
            CHECK (within_device_dates(created_at) AND within_device_dates(updated_at) AND within_device_dates(deleted_at))
            NOT VALID;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                   WHERE conrelid = 'folders'::regclass AND conname = 'folders_dates_in_years_1_to_9999') THEN
        ALTER TABLE folders ADD CONSTRAINT folders_dates_in_years_1_to_9999
            CHECK (within_device_dates(created_at) AND within_device_dates(updated_at) AND within_device_dates(deleted_at))
            NOT VALID;
    END IF;
END
$$;

-- A row stored before the date rules may hold dates no device can read, or later than any
-- device's edit of it. Each such date becomes the nearest one a device stores (infinity
-- included), and the row a new revision, so that devices pull it again. The revision trigger
-- is held off meanwhile, as it would turn down an updated_at moved back; the per-user lock it
-- takes is taken here, so a user's revisions still follow commit order.
CREATE OR REPLACE FUNCTION pg_temp.nearest_device_date(stamp timestamptz) RETURNS timestamptz
LANGUAGE sql IMMUTABLE STRICT
AS $$
    SELECT greatest(least(stamp, timestamptz '9999-12-31 23:59:59.999+00'), timestamptz '0001-01-01 00:00:00+00')
$$;

DO $$
DECLARE
    kept text;
    outside constant text := 'NOT (within_device_dates(created_at) AND within_device_dates(updated_at)'
                             ' AND coalesce(within_device_dates(deleted_at), true))';
    outdated boolean;
BEGIN
    FOREACH kept IN ARRAY ARRAY['items', 'folders'] LOOP
        EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %s)', kept, outside) INTO outdated;
        IF outdated THEN
            EXECUTE format('ALTER TABLE %I DISABLE TRIGGER %I', kept, kept || '_revision');
            EXECUTE format('SELECT count(pg_advisory_xact_lock(hashtextextended(''ferrow.revision:'' || user_id, 0)))'
                           ' FROM (SELECT DISTINCT user_id FROM %I WHERE %s) owners', kept, outside);
            EXECUTE format('UPDATE %I SET created_at = pg_temp.nearest_device_date(created_at),'
                           ' updated_at = pg_temp.nearest_device_date(updated_at),'
                           ' deleted_at = pg_temp.nearest_device_date(deleted_at),'
                           ' revision = nextval(''row_revision'') WHERE %s', kept, outside);
            EXECUTE format('ALTER TABLE %I ENABLE TRIGGER %I', kept, kept || '_revision');
        END IF;
        EXECUTE format('ALTER TABLE %I VALIDATE CONSTRAINT %I', kept, kept || '_dates_in_years_1_to_9999');
    END LOOP;
END
$$;

-- The local service's own sessions (accounts.sql; a hosted project has no such table): what a
-- repeat of a refresh grant answers.
ALTER TABLE IF EXISTS auth_refresh_tokens
    ADD COLUMN IF NOT EXISTS rotated_at timestamptz,
    ADD COLUMN IF NOT EXISTS successor_digest text,
    ADD COLUMN IF NOT EXISTS successor bytea;
DO $$
BEGIN
    IF to_regclass('auth_refresh_tokens') IS NOT NULL THEN
        CREATE INDEX IF NOT EXISTS auth_refresh_tokens_kept ON auth_refresh_tokens (successor_digest)
            WHERE successor IS NOT NULL;
    END IF;
END
$$;
