-- The usage counter behind the statistics endpoint /hezi/tongji.php, and the
-- account of the site server, "tongji", which may read and update its rows
-- and nothing else. The count is the sum of 16 slot rows; each report adds
-- one to a slot chosen at random, so that a crowd of reports is not queued
-- on one row lock. The count is kept when the schema is loaded again, and a
-- counter of one row (slot 1) keeps its count and gains the other slots.
-- The password is that of the demo; a deployment sets its own here and gives
-- it to qimubox-site in a file (--db-password-file) or the environment
-- (QIMUBOX_SITE_DB_PASSWORD). It logs in over TLS only.

USE tool;

CREATE TABLE IF NOT EXISTS usage_counter (
  id TINYINT UNSIGNED NOT NULL PRIMARY KEY COMMENT 'slot 1..16',
  n  BIGINT UNSIGNED  NOT NULL DEFAULT 0   COMMENT 'uses reported in this slot'
) ENGINE=InnoDB;
INSERT IGNORE INTO usage_counter (id, n) SELECT seq, 0 FROM seq_1_to_16;

-- The server connects over TCP to 127.0.0.1; with host names resolved the
-- same connection is seen as coming from localhost.
CREATE USER IF NOT EXISTS 'tongji'@'127.0.0.1' IDENTIFIED BY 'Tj5usageCount8087' REQUIRE SSL;
ALTER USER 'tongji'@'127.0.0.1' IDENTIFIED BY 'Tj5usageCount8087' REQUIRE SSL;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'tongji'@'127.0.0.1';
GRANT SELECT, UPDATE ON tool.usage_counter TO 'tongji'@'127.0.0.1';
CREATE USER IF NOT EXISTS 'tongji'@'localhost' IDENTIFIED BY 'Tj5usageCount8087' REQUIRE SSL;
ALTER USER 'tongji'@'localhost' IDENTIFIED BY 'Tj5usageCount8087' REQUIRE SSL;
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'tongji'@'localhost';
GRANT SELECT, UPDATE ON tool.usage_counter TO 'tongji'@'localhost';
FLUSH PRIVILEGES;
