CREATE TABLE IF NOT EXISTS focused_triggers (
  trigger_id PRIMARY KEY REFERENCES triggers(id) ON DELETE CASCADE ON UPDATE RESTRICT
);

-- Category 1 now carries the focus totals.
DELETE FROM categories WHERE id = 1;
INSERT INTO categories (id, name) VALUES (1, 'Focus');
