-- Step 2 -> 3: game patches, one row per game, platform and pair of versions; what the row
-- promises is read from the signature's trusted comment when published, and both versions
-- were published packages then. The patch lies in the release folder under file_digest.
CREATE TABLE game_patches (
    id             INTEGER PRIMARY KEY,
    game_id        INTEGER NOT NULL,
    platform       TEXT    NOT NULL,
    from_version   TEXT    NOT NULL,
    version        TEXT    NOT NULL,
    file_name      TEXT    NOT NULL,
    file_digest    TEXT    NOT NULL,
    file_size      INTEGER NOT NULL,
    signature      TEXT    NOT NULL,             -- the .minisig file's text
    published_at   INTEGER NOT NULL,
    UNIQUE (game_id, platform, from_version, version)
);
