-- The base schema: the keyword catalogue, recorded spans and the per-day totals.
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  is_productive BOOLEAN
);

CREATE TABLE IF NOT EXISTS keywords (
  id INTEGER PRIMARY KEY,
  keyword TEXT NOT NULL UNIQUE,
  check_in_title BOOLEAN NOT NULL DEFAULT TRUE,
  check_in_url BOOLEAN NOT NULL DEFAULT TRUE,
  check_in_executable_name BOOLEAN NOT NULL DEFAULT TRUE,
  is_disabled BOOLEAN NOT NULL DEFAULT FALSE
);

CREATE TABLE IF NOT EXISTS category_keywords (
  category_id INTEGER NOT NULL REFERENCES categories(id) ON DELETE CASCADE ON UPDATE RESTRICT,
  keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE ON UPDATE RESTRICT,
  PRIMARY KEY (category_id, keyword_id)
);

CREATE TABLE IF NOT EXISTS triggers (
  id INTEGER PRIMARY KEY,
  title TEXT,
  url TEXT,
  bundle_identifier TEXT,
  executable_name TEXT,
  date_from DATETIME NOT NULL,
  date_to DATETIME NOT NULL
);

CREATE TABLE IF NOT EXISTS trigger_keywords (
  keyword_id INTEGER REFERENCES keywords(id) ON DELETE CASCADE ON UPDATE RESTRICT,
  trigger_id INTEGER REFERENCES triggers(id) ON DELETE CASCADE ON UPDATE RESTRICT,
  PRIMARY KEY (keyword_id, trigger_id)
);

CREATE TABLE IF NOT EXISTS daily_keyword_reports (
  id INTEGER PRIMARY KEY,
  keyword_id INTEGER NOT NULL REFERENCES keywords(id),
  seconds INTEGER NOT NULL,
  date_created DATE NOT NULL,
  UNIQUE (keyword_id, date_created)
);

CREATE TABLE IF NOT EXISTS daily_category_reports (
  id INTEGER PRIMARY KEY,
  category_id INTEGER REFERENCES categories(id),
  seconds INTEGER NOT NULL,
  date_created DATE NOT NULL,
  UNIQUE (category_id, date_created)
);

INSERT INTO categories (id, name) VALUES (0, 'Uncategorized') ON CONFLICT (id) DO UPDATE SET name = excluded.name;
INSERT INTO categories (id, name) VALUES (1, 'Idle') ON CONFLICT (id) DO UPDATE SET name = excluded.name;
