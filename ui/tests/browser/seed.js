// One day of recorded activity, for the browser tests: written into a real database as SQL, and
// held in memory by the development mock. Local times are Europe/Berlin on 4 March 2024 (UTC+1).

export const SEED_DAY = '2024-03-04';
/** The moment the page believes it is: noon of the seeded day. */
export const SEED_NOW = '2024-03-04T12:00:00+01:00';

export const categories = [
	{ id: 900, name: 'Seed Work' },
	{ id: 901, name: 'Seed Video' },
	{ id: 902, name: 'Seed Chat' }
];

export const keywords = [
	{ id: 9000, keyword: 'seedwork', isProductive: true, categoryId: 900 },
	{ id: 9001, keyword: 'seedvideo', isProductive: false, categoryId: 901 },
	{ id: 9002, keyword: 'seedchat', isProductive: null, categoryId: 902 }
];

const utc = (local) => new Date(`${SEED_DAY}T${local}+01:00`);

function span(id, from, to, texts, keywordId = null, focused = false) {
	return { id, from: utc(from), to: utc(to), keywordId, focused, title: null, url: null, executableName: null, ...texts };
}

const work = { title: 'seedwork: quarterly plan', executableName: 'SeedEditor', bundleIdentifier: 'test.seed.editor' };
const chat = { title: 'seedchat with the team', executableName: 'SeedChat', bundleIdentifier: 'test.seed.chat' };

export const spans = [
	span(1, '09:00:00', '09:40:00', work, 9000),
	span(2, '09:40:00', '10:20:00', work, 9000, true),
	span(3, '10:20:00', '10:50:00', { title: 'seedvideo clip', url: 'https://www.seedvideo.test/watch?v=1', executableName: 'SeedBrowser' }, 9001),
	span(4, '10:50:00', '11:05:00', chat, 9002),
	span(5, '11:05:00', '11:35:00', { title: 'session in project', executableName: 'SeedShell' }),
	span(6, '11:35:00', '11:45:00', { title: 'Example article', url: 'https://www.example.org/article/1', executableName: 'SeedBrowser' }),
	span(7, '11:45:00', '12:30:00', work, 9000),
	...Array.from({ length: 12 }, (_, i) => {
		const start = 13 * 60 + i * 5;
		const at = (minutes) => `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}:00`;
		return span(8 + i, at(start), at(start + 5), chat, 9002);
	})
];

export const seconds = (s) => Math.round((s.to.getTime() - s.from.getTime()) / 1000);

/** Totals of the day as the dashboard shows them. */
export const expected = {
	total: '4h 30m',
	productive: '2h 5m',
	unproductive: '30m',
	neutral: '1h 55m',
	focus: '40m',
	rows: spans.length,
	uncategorized: spans.filter((s) => s.keywordId === null).length
};

/** The stored-instant form: UTC, "YYYY-MM-DD HH:MM:SS+00:00". */
const stored = (date) => `${date.toISOString().slice(0, 19).replace('T', ' ')}+00:00`;
const text = (value) => (value === null || value === undefined ? 'NULL' : `'${String(value).replaceAll("'", "''")}'`);

export function seedSql() {
	const lines = ['BEGIN;'];
	for (const c of categories) lines.push(`INSERT INTO categories (id, name) VALUES (${c.id}, ${text(c.name)});`);
	for (const k of keywords) {
		const productive = k.isProductive === null ? 'NULL' : k.isProductive ? 1 : 0;
		lines.push(
			`INSERT INTO keywords (id, keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, is_productive, submitted) VALUES (${k.id}, ${text(k.keyword)}, 1, 1, 1, 0, ${productive}, 1);`,
			`INSERT INTO category_keywords (category_id, keyword_id) VALUES (${k.categoryId}, ${k.id});`
		);
	}
	const keywordTotals = new Map();
	const categoryTotals = new Map();
	const add = (map, key, value) => map.set(key, (map.get(key) ?? 0) + value);
	for (const s of spans) {
		lines.push(
			`INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to) VALUES (${s.id}, ${text(s.title)}, ${text(s.url)}, ${text(s.bundleIdentifier)}, ${text(s.executableName)}, ${text(stored(s.from))}, ${text(stored(s.to))});`
		);
		if (s.focused) {
			lines.push(`INSERT INTO focused_triggers (trigger_id) VALUES (${s.id});`);
			add(categoryTotals, 1, seconds(s));
		}
		if (s.keywordId === null) {
			lines.push(`INSERT INTO uncategorized_triggers (trigger_id) VALUES (${s.id});`);
			add(categoryTotals, 0, seconds(s));
		} else {
			lines.push(`INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (${s.keywordId}, ${s.id});`);
			add(keywordTotals, s.keywordId, seconds(s));
			add(categoryTotals, keywords.find((k) => k.id === s.keywordId).categoryId, seconds(s));
		}
	}
	for (const [id, total] of keywordTotals)
		lines.push(`INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (${id}, ${total}, '${SEED_DAY}');`);
	for (const [id, total] of categoryTotals)
		lines.push(`INSERT INTO daily_category_reports (category_id, seconds, date_created) VALUES (${id}, ${total}, '${SEED_DAY}');`);
	lines.push('COMMIT;');
	return lines.join('\n');
}
