INSERT INTO categories (name) VALUES ('Documenting') ON CONFLICT (name) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Octarine', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Octarine'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
UPDATE keywords SET check_in_url = TRUE WHERE keyword = 'Notion';
