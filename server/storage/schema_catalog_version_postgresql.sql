-- Step 1 -> 2: the catalogue's version, moved once by every statement that writes the games
-- table, in its transaction; the new version is announced on the channel
-- brambledock_catalog when the transaction commits, so every server instance on the
-- database learns of the write at once (and checks the version when it reconnects).
CREATE TABLE catalog_state (
    only_row integer PRIMARY KEY CHECK (only_row = 1),
    version  bigint  NOT NULL
);
INSERT INTO catalog_state (only_row, version) VALUES (1, 1);

CREATE FUNCTION brambledock_catalog_written() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    moved bigint;
BEGIN
    UPDATE catalog_state SET version = version + 1 RETURNING version INTO moved;
    PERFORM pg_notify('brambledock_catalog', moved::text);
    RETURN NULL;
END;
$$;

CREATE TRIGGER games_written AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON games
FOR EACH STATEMENT EXECUTE FUNCTION brambledock_catalog_written();
