-- The store's whole schema. Applied once to a new database (user_version 0 -> 1);
-- a later change adds a numbered step in database_schema.cpp instead of editing this
-- (schema_postgresql.sql holds the same tables for PostgreSQL; keep the two in step).

CREATE TABLE users (
    id            INTEGER PRIMARY KEY,
    email         TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    username      TEXT    NOT NULL,
    password_hash TEXT    NOT NULL,              -- Argon2id, libsodium's encoded form
    is_admin      INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
    created_at    INTEGER NOT NULL               -- Unix seconds
);

-- Only a hash of each session token is kept, so a copy of the database opens no session.
CREATE TABLE sessions (
    token_hash BLOB    PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_by_user ON sessions (user_id);
CREATE INDEX sessions_by_expiry ON sessions (expires_at);

-- Failed sign-ins per address (lower-cased), for throttling.
CREATE TABLE sign_in_failures (
    email_key         TEXT    PRIMARY KEY,
    failures          INTEGER NOT NULL,
    window_started_at INTEGER NOT NULL,
    locked_until      INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;

-- A game is kept as the JSON text the administrator sent (with its id), so members this
-- server does not know survive in their order. AUTOINCREMENT: an id is never reused, so a
-- cart or library entry can never come to name another game.
CREATE TABLE games (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    record     TEXT    NOT NULL CHECK (json_valid(record)),
    updated_at INTEGER NOT NULL
);

-- No foreign key on the game: a purchase outlives a deleted catalogue entry, and the
-- owned list only names games that still exist.
CREATE TABLE owned_games (
    user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    game_id     INTEGER NOT NULL,
    acquired_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, game_id)
) WITHOUT ROWID;

-- One row per version and platform; the file itself lies in the release folder beside the
-- database under the name file_digest (BLAKE2b-256, hexadecimal).
CREATE TABLE releases (
    id           INTEGER PRIMARY KEY,
    version      TEXT    NOT NULL,
    platform     TEXT    NOT NULL,
    notes        TEXT    NOT NULL,
    pub_date     TEXT    NOT NULL,
    file_name    TEXT    NOT NULL,
    file_digest  TEXT    NOT NULL,
    file_size    INTEGER NOT NULL,
    signature    TEXT    NOT NULL,               -- the .minisig file's text
    published_at INTEGER NOT NULL,
    UNIQUE (version, platform)
);

-- Game packages: one row per game, platform and version; what the row promises (version,
-- launch, installed_size) is read from the signature's trusted comment when published. The
-- archive lies in the release folder under file_digest. No foreign key on the game: a
-- package of a deleted catalogue entry stays for those who own it.
CREATE TABLE game_packages (
    id             INTEGER PRIMARY KEY,
    game_id        INTEGER NOT NULL,
    platform       TEXT    NOT NULL,
    version        TEXT    NOT NULL,
    launch         TEXT    NOT NULL,
    installed_size INTEGER NOT NULL,
    file_name      TEXT    NOT NULL,
    file_digest    TEXT    NOT NULL,
    file_size      INTEGER NOT NULL,
    signature      TEXT    NOT NULL,             -- the .minisig file's text
    published_at   INTEGER NOT NULL,
    UNIQUE (game_id, platform, version)
);

-- Secrets of the server made on first use and shared by every instance on the database
-- (the key of the download addresses); hexadecimal.
CREATE TABLE server_secrets (
    name   TEXT PRIMARY KEY,
    secret TEXT NOT NULL
) WITHOUT ROWID;
