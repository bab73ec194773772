INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name, is_productive)
  VALUES ('instagram.com', FALSE, TRUE, FALSE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'instagram.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
