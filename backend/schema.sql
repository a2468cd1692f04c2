-- Data model of the account service: one row set per user, isolated by forced row-level
-- security. Runs in the current schema (public on a hosted project). Expects the role
-- "authenticated" that requests run as; the requesting user's id is read from the request
-- settings the REST layer sets ("request.jwt.claim.sub", or "sub" in "request.jwt.claims").

CREATE FUNCTION requesting_user_id() RETURNS text
LANGUAGE sql STABLE
AS $$
    SELECT coalesce(
        nullif(current_setting('request.jwt.claim.sub', true), ''),
        nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
$$;

-- The dates a device can store and read back: years 1 to 9999 in UTC up to the device's last
-- millisecond, never infinity. A row stamped outside them would be undecodable on every device,
-- or, later within that millisecond, read as .999 and newer than any edit of it.
-- Null (a live row's deleted_at) passes, as in every CHECK.
CREATE FUNCTION within_device_dates(stamp timestamptz) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT stamp >= timestamptz '0001-01-01 00:00:00+00' AND stamp <= timestamptz '9999-12-31 23:59:59.999+00'
$$;

CREATE TABLE profiles (
    id text PRIMARY KEY,
    kdf_salt bytea NOT NULL,
    key_check text
);

-- Keyed by (user_id, id): after a sign-out the same clip ids are uploaded to the next
-- account, and a key on id alone would make that upload fail or overwrite the first
-- account's rows.
CREATE TABLE items (
    user_id text NOT NULL,
    id text NOT NULL,
    content_type text NOT NULL,
    ciphertext bytea,
    content_hash text,
    byte_size bigint NOT NULL DEFAULT 0,
    pinned boolean NOT NULL DEFAULT false,
    folder_id text,
    created_at timestamptz NOT NULL,
    updated_at timestamptz NOT NULL,
    deleted_at timestamptz,
    revision bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, id),
    CONSTRAINT items_dates_in_years_1_to_9999
        CHECK (within_device_dates(created_at) AND within_device_dates(updated_at) AND within_device_dates(deleted_at))
);

CREATE TABLE folders (
    user_id text NOT NULL,
    id text NOT NULL,
    name_ciphertext bytea,
    sort_order bigint NOT NULL DEFAULT 0,
    created_at timestamptz NOT NULL,
    updated_at timestamptz NOT NULL,
    deleted_at timestamptz,
    revision bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, id),
    CONSTRAINT folders_dates_in_years_1_to_9999
        CHECK (within_device_dates(created_at) AND within_device_dates(updated_at) AND within_device_dates(deleted_at))
);

CREATE INDEX items_user_revision ON items (user_id, revision);
CREATE INDEX items_user_updated ON items (user_id, updated_at);
CREATE INDEX folders_user_revision ON folders (user_id, revision);
CREATE INDEX folders_user_updated ON folders (user_id, updated_at);

-- One sequence for both tables, so a pull can page by one cursor.
CREATE SEQUENCE row_revision AS bigint;

-- Every accepted write gets the next revision. The per-user transaction lock is taken before
-- the number is drawn and held until commit, so a user's revisions increase in commit order.
-- A write that carries an older updated_at than the stored row is dropped: the newer row stays.
CREATE FUNCTION assign_row_revision() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT
AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.updated_at < OLD.updated_at THEN
        RETURN NULL;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtextextended('ferrow.revision:' || NEW.user_id, 0));
    NEW.revision := nextval('row_revision');
    RETURN NEW;
END
$$;

CREATE TRIGGER items_revision BEFORE INSERT OR UPDATE ON items
    FOR EACH ROW EXECUTE FUNCTION assign_row_revision();
CREATE TRIGGER folders_revision BEFORE INSERT OR UPDATE ON folders
    FOR EACH ROW EXECUTE FUNCTION assign_row_revision();

ALTER TABLE profiles ENABLE ROW LEVEL SECURITY;
ALTER TABLE profiles FORCE ROW LEVEL SECURITY;
ALTER TABLE items ENABLE ROW LEVEL SECURITY;
ALTER TABLE items FORCE ROW LEVEL SECURITY;
ALTER TABLE folders ENABLE ROW LEVEL SECURITY;
ALTER TABLE folders FORCE ROW LEVEL SECURITY;

CREATE POLICY own_profile ON profiles FOR ALL TO authenticated
    USING (id = requesting_user_id()) WITH CHECK (id = requesting_user_id());
CREATE POLICY own_items ON items FOR ALL TO authenticated
    USING (user_id = requesting_user_id()) WITH CHECK (user_id = requesting_user_id());
CREATE POLICY own_folders ON folders FOR ALL TO authenticated
    USING (user_id = requesting_user_id()) WITH CHECK (user_id = requesting_user_id());

DO $$
BEGIN
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO authenticated', current_schema());
END
$$;
GRANT SELECT, INSERT, UPDATE, DELETE ON profiles, items, folders TO authenticated;
GRANT EXECUTE ON FUNCTION requesting_user_id(), within_device_dates(timestamptz) TO authenticated;

-- On a hosted project, row changes reach the realtime service through its publication; the
-- local service announces changes itself and has no such publication.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_publication WHERE pubname = 'supabase_realtime') THEN
        EXECUTE format('ALTER PUBLICATION supabase_realtime ADD TABLE %I.items, %I.folders',
                       current_schema(), current_schema());
    END IF;
END
$$;
