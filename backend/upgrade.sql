-- Brings a data model made from an older schema.sql up to date and leaves a current one as it
-- is: the local service runs it at every start on a schema it keeps, and a hosted project made
-- from an older schema.sql can run it once. Runs in the current schema, as schema.sql does.

-- The dates a device can store (see schema.sql). Added NOT VALID: rows stored before keep
-- their dates, every later write is checked.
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
