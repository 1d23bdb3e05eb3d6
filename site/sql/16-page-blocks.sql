-- The page index: how many entries each view holds in each block of 1024
-- ids. A page deep inside a view is found by summing these counts from the
-- newest block down, about a thousand rows for a million entries, and then
-- walking at most one block of ids, where the plain offset would walk every
-- entry above the page. View 0 is every entry, views 1 to 7 the entries of
-- that category, as the client numbers its views. The client takes a block's
-- ids to end where the next listed block begins, so it does not depend on
-- the block size.
-- Kept by the triggers below; rebuilt whole on every load, since a TRUNCATE
-- of wzsj fires no trigger. Safe to run again on a live catalog.
USE tool;

CREATE TABLE IF NOT EXISTS wzsj_block (
  view_no  TINYINT NOT NULL COMMENT '0: every entry; 1..7: the entries of that category',
  first_id INT     NOT NULL COMMENT 'the first id of the block: FLOOR(id / 1024) * 1024',
  entries  INT     NOT NULL COMMENT 'entries of the view in the block; 0 once all are gone',
  PRIMARY KEY (view_no, first_id)
) ENGINE=InnoDB;

DELIMITER //
-- Counts `delta` (1 or -1) entries with this id and category.
CREATE OR REPLACE PROCEDURE wzsj_block_add(entry_id INT, category TINYINT, delta INT)
BEGIN
  INSERT INTO wzsj_block (view_no, first_id, entries) VALUES (0, FLOOR(entry_id / 1024) * 1024, delta)
    ON DUPLICATE KEY UPDATE entries = entries + delta;
  IF category BETWEEN 1 AND 7 THEN
    INSERT INTO wzsj_block (view_no, first_id, entries) VALUES (category, FLOOR(entry_id / 1024) * 1024, delta)
      ON DUPLICATE KEY UPDATE entries = entries + delta;
  END IF;
END//
CREATE OR REPLACE TRIGGER wzsj_block_insert AFTER INSERT ON wzsj FOR EACH ROW
  CALL wzsj_block_add(NEW.id, NEW.fl, 1)//
CREATE OR REPLACE TRIGGER wzsj_block_update AFTER UPDATE ON wzsj FOR EACH ROW
BEGIN
  IF NOT (NEW.id <=> OLD.id AND NEW.fl <=> OLD.fl) THEN
    CALL wzsj_block_add(OLD.id, OLD.fl, -1);
    CALL wzsj_block_add(NEW.id, NEW.fl, 1);
  END IF;
END//
CREATE OR REPLACE TRIGGER wzsj_block_delete AFTER DELETE ON wzsj FOR EACH ROW
  CALL wzsj_block_add(OLD.id, OLD.fl, -1)//
DELIMITER ;

START TRANSACTION;
DELETE FROM wzsj_block;
INSERT INTO wzsj_block (view_no, first_id, entries)
  SELECT 0, FLOOR(id / 1024) * 1024, COUNT(*) FROM wzsj GROUP BY FLOOR(id / 1024);
INSERT INTO wzsj_block (view_no, first_id, entries)
  SELECT fl, FLOOR(id / 1024) * 1024, COUNT(*) FROM wzsj WHERE fl BETWEEN 1 AND 7 GROUP BY fl, FLOOR(id / 1024);
COMMIT;
