-- Accounts and sessions of the local service (a hosted project has its own). Only the service
-- itself reads these tables: the "authenticated" role has no grant on them. Passwords are
-- Argon2id hashes; tokens are stored as BLAKE2b digests, never in clear.

CREATE TABLE auth_users (
    id text PRIMARY KEY,
    email text NOT NULL UNIQUE,
    password_hash text NOT NULL,
    confirmed boolean NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE auth_one_time_tokens (
    token_digest text PRIMARY KEY,
    user_id text NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
    purpose text NOT NULL
);

-- The grant that spends a token records when it ended, the digest of the token it issued and
-- the session it answered, sealed under the spent token: a repeat of the grant whose answer was
-- lost gets that session again for a short while, as long as its refresh token is unused. The
-- sealed session is cleared once that while has passed or its refresh token has been used.
CREATE TABLE auth_refresh_tokens (
    token_digest text PRIMARY KEY,
    user_id text NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
    used boolean NOT NULL DEFAULT false,
    rotated_at timestamptz,
    successor_digest text,
    successor bytea
);
-- The few sessions kept right now, which every grant looks through for its token's.
CREATE INDEX auth_refresh_tokens_kept ON auth_refresh_tokens (successor_digest) WHERE successor IS NOT NULL;

-- No reference to auth_users: a token outlives its deleted account, so a repeated
-- delete-account can still tell "already gone" from "not signed in".
CREATE TABLE auth_access_tokens (
    token_digest text PRIMARY KEY,
    user_id text NOT NULL,
    expires_at timestamptz NOT NULL
);
