-- Step 1 -> 2: the catalogue's version, moved by every write to the games table (from any
-- server or command, in the writing transaction), so that a server can keep the catalogue's
-- answer and know when it is out of date.
CREATE TABLE catalog_state (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    version  INTEGER NOT NULL
);
INSERT INTO catalog_state (only_row, version) VALUES (1, 1);

CREATE TRIGGER games_inserted AFTER INSERT ON games
BEGIN UPDATE catalog_state SET version = version + 1; END;
CREATE TRIGGER games_updated AFTER UPDATE ON games
BEGIN UPDATE catalog_state SET version = version + 1; END;
CREATE TRIGGER games_deleted AFTER DELETE ON games
BEGIN UPDATE catalog_state SET version = version + 1; END;
