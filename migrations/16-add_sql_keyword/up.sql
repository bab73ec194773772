INSERT INTO categories (name) VALUES ('Code') ON CONFLICT (name) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('SQL', TRUE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'SQL'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
