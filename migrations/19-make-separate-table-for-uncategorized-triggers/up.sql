CREATE TABLE IF NOT EXISTS uncategorized_triggers (
  trigger_id INTEGER NOT NULL PRIMARY KEY REFERENCES triggers(id) ON DELETE CASCADE ON UPDATE RESTRICT
);

INSERT INTO uncategorized_triggers (trigger_id)
  SELECT triggers.id FROM triggers
  WHERE NOT EXISTS (SELECT 1 FROM trigger_keywords WHERE trigger_keywords.trigger_id = triggers.id);
