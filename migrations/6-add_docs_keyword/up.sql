INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Docs', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Docs'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Visual Studio Code', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Visual Studio Code'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Visual Studio', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Visual Studio'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('VSCodium', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'VSCodium'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
