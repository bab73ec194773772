-- Productivity moves from the categories to the keywords: a keyword is productive when any of
-- its categories is, unproductive when none is productive and one is unproductive, neutral otherwise.
ALTER TABLE keywords ADD COLUMN is_productive BOOLEAN DEFAULT NULL;

UPDATE keywords SET is_productive = CASE
    WHEN EXISTS (SELECT 1 FROM category_keywords
                 JOIN categories ON categories.id = category_keywords.category_id
                 WHERE category_keywords.keyword_id = keywords.id AND categories.is_productive = TRUE) THEN TRUE
    WHEN EXISTS (SELECT 1 FROM category_keywords
                 JOIN categories ON categories.id = category_keywords.category_id
                 WHERE category_keywords.keyword_id = keywords.id AND categories.is_productive = FALSE) THEN FALSE
    ELSE NULL
  END
  WHERE EXISTS (SELECT 1 FROM category_keywords WHERE category_keywords.keyword_id = keywords.id);

CREATE TABLE categories_temp (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);
INSERT INTO categories_temp (id, name) SELECT id, name FROM categories;
DROP TABLE categories;
ALTER TABLE categories_temp RENAME TO categories;
