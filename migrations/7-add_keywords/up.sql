INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Anime', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'Anime'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('myanimelist.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'myanimelist.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Blender', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Blender'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Krita', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Krita'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('GIMP', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'GIMP'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Clip Studio Paint', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Clip Studio Paint'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('MediBang Paint', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'MediBang Paint'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Corel Painter', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Corel Painter'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
