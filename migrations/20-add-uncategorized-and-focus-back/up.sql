-- The two fixed categories carry the uncategorized and focus totals.
INSERT INTO categories (id, name) VALUES (0, 'Uncategorized') ON CONFLICT DO UPDATE SET name = excluded.name;
INSERT INTO categories (id, name) VALUES (1, 'Focus') ON CONFLICT DO UPDATE SET name = excluded.name;
