-- Browser names match every web page; the pages' own keywords say more.
DELETE FROM keywords WHERE id IN (
  SELECT category_keywords.keyword_id FROM category_keywords
  JOIN categories ON categories.id = category_keywords.category_id
  WHERE categories.name = 'Browsing'
);
DELETE FROM categories WHERE name = 'Browsing';
