CREATE TABLE IF NOT EXISTS data_collection (
  id INT PRIMARY KEY,
  date_time DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  last_row_id INT NOT NULL,
  rows_sent INT NOT NULL
);

INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Python', TRUE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Python'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Neural Network', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Neural Network'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Machine Learning', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Machine Learning'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('TensorFlow', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'TensorFlow'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('PyTorch', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'PyTorch'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Neural Network', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Neural Network'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Swift', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Swift'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('TypeScript', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'TypeScript'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('JavaScript', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'JavaScript'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('HTML', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'HTML'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('HTMX', TRUE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'HTMX'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
