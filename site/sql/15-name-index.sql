-- The name index behind the search: for every position of wzsj.mc, the (up
-- to) three characters that start there. A search term occurs in a name only
-- where some gram of that name starts with the term's last (up to) three
-- characters, so the grams pre-select candidate entries; the search still
-- applies its like patterns to mc, which alone decide what matches. The
-- collation is that of mc, so that a gram's like compares as mc's does
-- (ASCII letters without case); NO PAD so that a trailing blank counts.
-- Kept by the triggers below; safe to run again on a live catalog.
USE tool;

CREATE TABLE IF NOT EXISTS wzsj_gram (
  id  INT              NOT NULL COMMENT 'wzsj.id',
  pos TINYINT UNSIGNED NOT NULL COMMENT 'character position in mc, from 1',
  g   VARCHAR(3)       NOT NULL COMMENT 'the characters of mc from pos, at most three',
  PRIMARY KEY (id, pos),
  KEY wzsj_gram_text (g, id)
) ENGINE=InnoDB DEFAULT CHARSET=gbk COLLATE=gbk_chinese_nopad_ci;

-- mc holds at most 100 characters, hence seq_1_to_100. The grams of an id
-- are replaced whole: a TRUNCATE of wzsj fires no trigger and leaves grams
-- behind for ids that will be used again.
DELIMITER //
CREATE OR REPLACE TRIGGER wzsj_gram_insert AFTER INSERT ON wzsj FOR EACH ROW
BEGIN
  DELETE FROM wzsj_gram WHERE id = NEW.id;
  INSERT INTO wzsj_gram (id, pos, g)
    SELECT NEW.id, seq, SUBSTRING(NEW.mc, seq, 3) FROM seq_1_to_100 WHERE seq <= CHAR_LENGTH(NEW.mc);
END//
CREATE OR REPLACE TRIGGER wzsj_gram_update AFTER UPDATE ON wzsj FOR EACH ROW
BEGIN
  IF NOT (NEW.id <=> OLD.id AND BINARY NEW.mc <=> BINARY OLD.mc) THEN
    DELETE FROM wzsj_gram WHERE id = OLD.id;
    DELETE FROM wzsj_gram WHERE id = NEW.id;
    INSERT INTO wzsj_gram (id, pos, g)
      SELECT NEW.id, seq, SUBSTRING(NEW.mc, seq, 3) FROM seq_1_to_100 WHERE seq <= CHAR_LENGTH(NEW.mc);
  END IF;
END//
CREATE OR REPLACE TRIGGER wzsj_gram_delete AFTER DELETE ON wzsj FOR EACH ROW
  DELETE FROM wzsj_gram WHERE id = OLD.id//
DELIMITER ;

-- Entries written before the index existed (or while its triggers were
-- away) get their grams here.
INSERT INTO wzsj_gram (id, pos, g)
  SELECT w.id, s.seq, SUBSTRING(w.mc, s.seq, 3)
  FROM wzsj w JOIN seq_1_to_100 s ON s.seq <= CHAR_LENGTH(w.mc)
  WHERE NOT EXISTS (SELECT 1 FROM wzsj_gram x WHERE x.id = w.id);
