INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Finder', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Finder'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Explorer', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Explorer'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
