-- The seed catalogue: categories with their productivity and the keywords that belong to them.
-- Every statement ignores a row that already exists, so a category or keyword of the same name
-- that the user made is reused rather than duplicated.
INSERT INTO categories (name) VALUES ('Browsing') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Code', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Customer') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Design', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Documenting', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Email', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Entertainment', FALSE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Music', NULL) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Events') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Finance') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Marketing', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Messaging') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('News') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Personal') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Product') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Productivity', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Reading', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name, is_productive) VALUES ('Sales', TRUE) ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Scheduling') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Search') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Utility') ON CONFLICT (name) DO NOTHING;

INSERT INTO categories (name) VALUES ('Writing') ON CONFLICT (name) DO NOTHING;

-- Browsing
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Brave', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Brave'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Chrome', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Chrome'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Chromium', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Chromium'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Thorium', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Thorium'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Edge', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Edge'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Mighty', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Mighty'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Mozilla', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Mozilla'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Safari', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Safari'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('SigmaOS', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'SigmaOS'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Tor', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Browsing' AND keywords.keyword = 'Tor'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Code
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('github.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'github.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('gitlab.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'gitlab.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('bitbucket.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'bitbucket.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('stackoverflow.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'stackoverflow.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('stackexchange.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'stackexchange.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('developer.mozilla.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'developer.mozilla.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('npmjs.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'npmjs.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('pypi.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'pypi.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('crates.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'crates.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('rubygems.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'rubygems.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('packagist.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'packagist.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('nuget.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'nuget.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('docs.rs', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'docs.rs'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('pkg.go.dev', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'pkg.go.dev'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('go.dev', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'go.dev'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('rust-lang.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'rust-lang.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('python.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'python.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('nodejs.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'nodejs.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('deno.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'deno.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('typescriptlang.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'typescriptlang.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('cppreference.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'cppreference.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('devdocs.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'devdocs.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('readthedocs.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'readthedocs.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hub.docker.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'hub.docker.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('kubernetes.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'kubernetes.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('terraform.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'terraform.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('vercel.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'vercel.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('netlify.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'netlify.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('heroku.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'heroku.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('render.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'render.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('fly.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'fly.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('codepen.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'codepen.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('localhost', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'localhost'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('jsfiddle.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'jsfiddle.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('codesandbox.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'codesandbox.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('replit.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'replit.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('leetcode.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'leetcode.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hackerrank.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'hackerrank.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('codewars.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'codewars.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('sourcegraph.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'sourcegraph.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('circleci.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'circleci.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('travis-ci.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'travis-ci.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('sentry.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'sentry.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('digitalocean.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'digitalocean.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('cloudflare.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'cloudflare.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('aws.amazon.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'aws.amazon.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('console.cloud.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'console.cloud.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('portal.azure.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'portal.azure.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('jetbrains.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'jetbrains.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('regex101.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'regex101.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('caniuse.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'caniuse.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('w3schools.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'w3schools.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('geeksforgeeks.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'geeksforgeeks.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('dev.to', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'dev.to'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hashnode.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'hashnode.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Atom', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Atom'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Code', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Code'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('DataGrip', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'DataGrip'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Docker', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Docker'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Electron', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Electron'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Hyper', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Hyper'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Intellij', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Intellij'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('iTerm', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'iTerm'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Alacritty', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Alacritty'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Nova', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Nova'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Postman', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Postman'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Puppetry', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Puppetry'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('PyCharm', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'PyCharm'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Rubymine', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Rubymine'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Terminal', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Terminal'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Warp', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Warp'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('WebStorm', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'WebStorm'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Xcode', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Code' AND keywords.keyword = 'Xcode'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Customer
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Support', TRUE, FALSE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Customer' AND keywords.keyword = 'Support'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Design
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('dribbble.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'dribbble.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('behance.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'behance.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('canva.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'canva.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('coolors.co', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'coolors.co'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('unsplash.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'unsplash.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('fonts.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'fonts.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Adobe', FALSE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Adobe'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Creative', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Creative'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Figma', FALSE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Figma'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('InDesign', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'InDesign'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Photoshop', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Photoshop'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Sketch', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Sketch'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Zeplin', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Design' AND keywords.keyword = 'Zeplin'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Documenting
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('docs.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'docs.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('drive.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'drive.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('onedrive.live.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'onedrive.live.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('box.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'box.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('quip.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'quip.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('coda.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'coda.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('gitbook.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'gitbook.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('airtable.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'airtable.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('slite.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'slite.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('craft.do', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'craft.do'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Dropbox', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Dropbox'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Evernote', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Evernote'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Keynote', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Keynote'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Notion', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Notion'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Nuclino', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Nuclino'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Numbers', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Numbers'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Obsidian', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Obsidian'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Pages', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Pages'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Stickies', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Documenting' AND keywords.keyword = 'Stickies'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Email
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('mail.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'mail.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('outlook.live.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'outlook.live.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('mail.yahoo.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'mail.yahoo.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('proton.me', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'proton.me'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('fastmail.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'fastmail.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('icloud.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'icloud.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hey.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'hey.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Kiwi', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'Kiwi'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Outlook', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'Outlook'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Spark', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'Spark'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Superhuman', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Email' AND keywords.keyword = 'Superhuman'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Entertainment
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('youtube.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'youtube.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('netflix.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'netflix.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('twitch.tv', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'twitch.tv'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hulu.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'hulu.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('disneyplus.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'disneyplus.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('primevideo.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'primevideo.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('crunchyroll.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'crunchyroll.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('9gag.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = '9gag.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('imgur.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'imgur.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('tiktok.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'tiktok.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('vimeo.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'vimeo.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('dailymotion.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'dailymotion.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('max.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'max.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('peacocktv.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'peacocktv.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('VLC', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Entertainment' AND keywords.keyword = 'VLC'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Music
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('soundcloud.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Music' AND keywords.keyword = 'soundcloud.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Spotify', FALSE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Music' AND keywords.keyword = 'Spotify'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Music', FALSE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Music' AND keywords.keyword = 'Music'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Tidal', FALSE, TRUE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Music' AND keywords.keyword = 'Tidal'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Events
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('eventbrite.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Events' AND keywords.keyword = 'eventbrite.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Finance
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('paypal.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Finance' AND keywords.keyword = 'paypal.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Marketing
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('mailchimp.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'mailchimp.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hubspot.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'hubspot.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('semrush.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'semrush.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('ahrefs.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'ahrefs.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('buffer.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'buffer.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hootsuite.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'hootsuite.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('analytics.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'analytics.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('ads.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'ads.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('moz.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'moz.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('sendgrid.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'sendgrid.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('optimizely.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'optimizely.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hotjar.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Marketing' AND keywords.keyword = 'hotjar.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Messaging
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('web.whatsapp.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'web.whatsapp.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('web.telegram.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'web.telegram.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('messenger.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'messenger.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('app.slack.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'app.slack.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Discord', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Discord'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Mattermost', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Mattermost'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Messages', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Messages'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Signal', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Signal'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Slack', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Slack'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Tandem', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Tandem'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Telegram', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Telegram'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Viber', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'Viber'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('WhatsApp', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Messaging' AND keywords.keyword = 'WhatsApp'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- News
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('news.ycombinator.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'news.ycombinator.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('bbc.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'bbc.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('cnn.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'cnn.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('nytimes.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'nytimes.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('theguardian.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'theguardian.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('reuters.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'reuters.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('apnews.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'apnews.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('bloomberg.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'bloomberg.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('theverge.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'theverge.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('techcrunch.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'techcrunch.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('wired.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'wired.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('arstechnica.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'arstechnica.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('washingtonpost.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'washingtonpost.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('news.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'news.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('economist.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'News' AND keywords.keyword = 'economist.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Personal
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('facebook.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'facebook.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('twitter.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'twitter.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('x.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'x.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('reddit.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'reddit.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('linkedin.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'linkedin.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('pinterest.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'pinterest.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('tumblr.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'tumblr.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('quora.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'quora.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('amazon.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'amazon.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('ebay.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'ebay.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('etsy.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'etsy.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('aliexpress.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'aliexpress.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('walmart.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'walmart.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('target.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'target.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('ikea.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'ikea.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('airbnb.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'airbnb.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('booking.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'booking.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('expedia.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'expedia.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('tripadvisor.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'tripadvisor.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('maps.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'maps.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('weather.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'weather.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('wikipedia.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'wikipedia.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('imdb.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'imdb.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('goodreads.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'goodreads.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('yelp.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'yelp.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('craigslist.org', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'craigslist.org'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('zillow.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'zillow.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('whatsapp.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'whatsapp.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('snapchat.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'snapchat.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('discord.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'discord.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('steampowered.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'steampowered.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('epicgames.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'epicgames.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('roblox.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'roblox.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('chess.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'chess.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('duolingo.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'duolingo.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('allrecipes.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'allrecipes.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('webmd.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'webmd.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('strava.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'strava.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('fitbit.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'fitbit.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('photos.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'photos.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('flickr.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'flickr.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('vk.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'vk.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('mastodon.social', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'mastodon.social'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('threads.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'threads.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('bsky.app', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'bsky.app'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('nextdoor.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'nextdoor.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('patreon.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'patreon.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('kickstarter.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'kickstarter.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('gofundme.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'gofundme.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('FaceTime', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'FaceTime'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Flux', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Flux'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('mmhmm', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'mmhmm'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Music', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Music'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('PhotoBooth', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'PhotoBooth'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Photos', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Photos'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Preview', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Preview'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Reminders', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Reminders'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Skype', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Skype'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Spotify', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Spotify'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Steam', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Steam'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Twitch', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Personal' AND keywords.keyword = 'Twitch'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Product
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('producthunt.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Product' AND keywords.keyword = 'producthunt.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('atlassian.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Product' AND keywords.keyword = 'atlassian.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('linear.app', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Product' AND keywords.keyword = 'linear.app'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('productboard.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Product' AND keywords.keyword = 'productboard.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('canny.io', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Product' AND keywords.keyword = 'canny.io'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Productivity
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('todoist.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Productivity' AND keywords.keyword = 'todoist.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Reading
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('medium.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Reading' AND keywords.keyword = 'medium.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('substack.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Reading' AND keywords.keyword = 'substack.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('getpocket.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Reading' AND keywords.keyword = 'getpocket.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('read.amazon.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Reading' AND keywords.keyword = 'read.amazon.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Kindle', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Reading' AND keywords.keyword = 'Kindle'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Sales
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('salesforce.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Sales' AND keywords.keyword = 'salesforce.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Scheduling
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('calendar.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Scheduling' AND keywords.keyword = 'calendar.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('calendly.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Scheduling' AND keywords.keyword = 'calendly.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Search
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Search' AND keywords.keyword = 'google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('duckduckgo.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Search' AND keywords.keyword = 'duckduckgo.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Utility
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('translate.google.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'translate.google.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('speedtest.net', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'speedtest.net'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('wolframalpha.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'wolframalpha.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('lastpass.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'lastpass.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('1password.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = '1password.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Calculator', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Calculator'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Canary', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Canary'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('CleanShot', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'CleanShot'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Clocker', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Clocker'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Dashlane', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Dashlane'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Dictionary', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Dictionary'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Grammarly', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Grammarly'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('KeepPassX', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'KeepPassX'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Unclutter', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Utility' AND keywords.keyword = 'Unclutter'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;

-- Writing
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('hemingwayapp.com', FALSE, TRUE, FALSE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Writing' AND keywords.keyword = 'hemingwayapp.com'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('GoodNotes', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Writing' AND keywords.keyword = 'GoodNotes'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Notes', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Writing' AND keywords.keyword = 'Notes'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('TextEdit', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Writing' AND keywords.keyword = 'TextEdit'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name)
  VALUES ('Ulysses', TRUE, FALSE, TRUE) ON CONFLICT (keyword) DO NOTHING;
INSERT INTO category_keywords (category_id, keyword_id)
  SELECT categories.id, keywords.id FROM categories, keywords
  WHERE categories.name = 'Writing' AND keywords.keyword = 'Ulysses'
  ON CONFLICT (category_id, keyword_id) DO NOTHING;
