-- Category ids are never handed out twice.
CREATE TABLE categories_temp (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE
);
INSERT INTO categories_temp (id, name) SELECT id, name FROM categories;
DROP TABLE categories;
ALTER TABLE categories_temp RENAME TO categories;
