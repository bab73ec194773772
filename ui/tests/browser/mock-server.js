// A stand-in for `ostrel --headless`, for working on the interface without the native build:
// the same loopback protocol (one-time code -> session cookie and key, POST /ipc/<command> and
// GET /events with the key in X-Ostrel-Session)
// over the seeded day held in memory. The browser tests run against the real binary; this is
// picked only with OSTREL_UI_BACKEND=mock.
import { randomBytes } from 'node:crypto';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { categories, keywords, seconds, spans } from './seed.js';

const BUILD = new URL('../../build/', import.meta.url).pathname;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.woff': 'font/woff', '.woff2': 'font/woff2', '.txt': 'text/plain' };

export function startMock({ port = 0 } = {}) {
	const code = randomBytes(8).toString('hex');
	const session = randomBytes(16).toString('hex');
	const key = randomBytes(16).toString('hex');
	const store = {};
	const streams = new Set();
	const cats = categories.map((c) => ({ ...c }));
	const kws = keywords.map((k) => ({ ...k, checkInTitle: true, checkInUrl: true, checkInExecutableName: true, isDisabled: false, categoryIds: [k.categoryId] }));
	const rows = spans.map((s) => ({ ...s, keywordIds: s.keywordId === null ? [] : [s.keywordId] }));
	let nextId = 10000;

	const day = (iso) => new Date(iso).toLocaleDateString('sv-SE');
	const inDays = (s, from, to) => day(s.from.toISOString()) >= day(from) && day(s.from.toISOString()) <= day(to);
	const inWindow = (s, from, to) => s.from >= new Date(from) && s.to <= new Date(to);
	const keywordRow = (k) => ({ id: k.id, keyword: k.keyword, checkInTitle: k.checkInTitle, checkInUrl: k.checkInUrl, checkInExecutableName: k.checkInExecutableName, isProductive: k.isProductive, isDisabled: k.isDisabled });
	const trigger = (s) => ({ id: s.id, title: s.title, url: s.url, bundleIdentifier: s.bundleIdentifier ?? null, executableName: s.executableName, keywords: s.keywordIds.map((id) => keywordRow(kws.find((k) => k.id === id))), dateFrom: s.from.toISOString(), dateTo: s.to.toISOString() });
	const classOf = (s) => (s.focused ? null : s.keywordIds.length ? kws.find((k) => k.id === s.keywordIds[0]).isProductive : null);
	const pageOf = (list, currentPage, limit) => list.slice((currentPage - 1) * limit, currentPage * limit);

	function report(from, to) {
		const r = { productive: 0, unproductive: 0, neutral: 0, focused: 0 };
		for (const s of rows.filter((x) => inDays(x, from, to))) {
			const sec = seconds(s);
			if (s.focused) r.focused += sec;
			const p = s.keywordIds.length ? kws.find((k) => k.id === s.keywordIds[0]).isProductive : null;
			if (p === true) r.productive += sec;
			else if (p === false) r.unproductive += sec;
			else r.neutral += sec;
		}
		const total = r.productive + r.unproductive + r.neutral;
		const pct = (part) => (total === 0 ? 0 : Math.ceil((part / total) * 100));
		return { totalSeconds: total, productivePercentage: pct(r.productive), unproductivePercentage: pct(r.unproductive), neutralPercentage: pct(r.neutral), productiveSeconds: r.productive, unproductiveSeconds: r.unproductive, focusedSeconds: r.focused, focusedPercentage: pct(r.focused), neutralSeconds: r.neutral };
	}

	const commands = {
		check_accessibility_permission: (a) => (a?.explain ? { trusted: true, missing: null, wayland: false } : true),
		select_daily_productivity_reports: (a) => report(a.from, a.to),
		select_daily_productivity_reports_for_days: (a) => a.days.map((d) => report(d.from, d.to)),
		select_timeline_triggers: (a) => {
			const groups = [];
			let total = 0;
			for (const s of rows.filter((x) => inWindow(x, a.from, a.to))) {
				const cls = classOf(s);
				const last = groups.at(-1);
				total += seconds(s);
				if (last && last.isProductive === cls) Object.assign(last, { dateTo: s.to.toISOString(), seconds: last.seconds + seconds(s), isFocused: s.focused });
				else groups.push({ dateFrom: s.from.toISOString(), dateTo: s.to.toISOString(), seconds: seconds(s), isProductive: cls, isFocused: s.focused });
			}
			const max = Math.max(0, ...groups.map((g) => g.seconds));
			return [total, max, groups.filter((g) => max > 0 && g.seconds / max >= 0.2)];
		},
		select_triggers_with_pagination: (a) => {
			const list = rows.filter((x) => inWindow(x, a.from, a.to)).sort((x, y) => y.id - x.id);
			return [Math.ceil(list.length / a.limit), pageOf(list, a.currentPage, a.limit).map(trigger)];
		},
		select_all_uncategorized_triggers_with_pagination: (a) => {
			const list = rows.filter((x) => x.keywordIds.length === 0).sort((x, y) => y.id - x.id);
			return [list.length, pageOf(list, a.currentPage, a.limit).map(trigger)];
		},
		select_daily_category_reports: (a) => {
			const totals = new Map();
			for (const s of rows.filter((x) => inDays(x, a.from, a.to))) {
				const ids = s.keywordIds.length ? kws.find((k) => k.id === s.keywordIds[0]).categoryIds : [0];
				for (const id of ids) totals.set(id, (totals.get(id) ?? 0) + seconds(s));
			}
			return [...totals].map(([id, sec]) => ({ id, name: id === 0 ? 'Uncategorized' : cats.find((c) => c.id === id)?.name ?? null, seconds: sec })).sort((x, y) => y.seconds - x.seconds);
		},
		select_daily_keyword_reports: (a) => {
			const totals = new Map();
			for (const s of rows.filter((x) => inDays(x, a.from, a.to) && x.keywordIds.length)) totals.set(s.keywordIds[0], (totals.get(s.keywordIds[0]) ?? 0) + seconds(s));
			return [...totals].map(([id, sec]) => { const k = kws.find((x) => x.id === id); return { id, keyword: k.keyword, isProductive: k.isProductive, seconds: sec }; }).sort((x, y) => y.seconds - x.seconds);
		},
		select_categories: () => cats.map(({ id, name }) => ({ id, name })),
		insert_category_keyword: (a) => {
			if (kws.some((k) => k.keyword.toLowerCase() === a.keyword.toLowerCase())) throw 'UNIQUE constraint failed: keywords.keyword';
			const k = { id: nextId++, keyword: a.keyword, checkInTitle: a.checkInTitle, checkInUrl: a.checkInUrl, checkInExecutableName: a.checkInExecutableName, isProductive: a.isProductive, isDisabled: false, categoryIds: [a.categoryId] };
			kws.push(k);
			return k.id;
		},
		is_matching_past_triggers: () => false,
		match_past_triggers: () => {
			for (const s of rows) {
				const hit = kws.find((k) => (k.checkInUrl && s.url?.toLowerCase().includes(k.keyword.toLowerCase())) || (k.checkInExecutableName && s.executableName?.toLowerCase().includes(k.keyword.toLowerCase())) || (k.checkInTitle && s.title?.toLowerCase().includes(k.keyword.toLowerCase())));
				s.keywordIds = hit ? [hit.id] : [];
			}
			return null;
		},
		delete_all_uncategorized_triggers: () => {
			for (let i = rows.length - 1; i >= 0; i--) if (rows[i].keywordIds.length === 0) rows.splice(i, 1);
			return null;
		},
		open_url: () => null,
		'plugin:store|load': () => null,
		'plugin:store|get': (a) => (a.key in store ? store[a.key] : null),
		'plugin:store|set': (a) => ((store[a.key] = a.value), null),
		'plugin:store|save': () => null,
		'plugin:store|delete': (a) => (delete store[a.key], null),
		'plugin:updater|check': () => null,
		'plugin:notification|is_permission_granted': () => false,
		'plugin:notification|request_permission': () => 'denied',
		'plugin:window|is_visible': () => true,
		'plugin:os|os_type': () => 'linux'
	};

	const emit = (event, payload) => {
		for (const res of streams) res.write(`event: ${event}\ndata: ${JSON.stringify(payload ?? null)}\n\n`);
	};

	const server = createServer(async (req, res) => {
		const url = new URL(req.url, 'http://127.0.0.1');
		const authed = (req.headers.cookie ?? '').split(/;\s*/).includes(`ostrel_session=${session}`);
		if (url.searchParams.get('code') === code) {
			res.writeHead(200, { 'Set-Cookie': `ostrel_session=${session}; HttpOnly; SameSite=Strict; Path=/`, 'Content-Type': 'text/html' });
			return res.end(`<script>localStorage.setItem('ostrel:session', '${key}'); location.replace('/');</script>`);
		}
		if (url.pathname === '/__store') return res.end(JSON.stringify(store));
		if (url.pathname === '/__emit' && req.method === 'POST') {
			let body = '';
			for await (const chunk of req) body += chunk;
			const { event, payload } = JSON.parse(body);
			emit(event, payload);
			return res.end('{}');
		}
		if (!authed) return res.writeHead(403).end();
		const keyed = req.headers['x-ostrel-session'] === key;
		if ((url.pathname.startsWith('/ipc/') || url.pathname === '/events') && !keyed) return res.writeHead(403).end();
		if (url.pathname.startsWith('/ipc/') && req.method === 'POST') {
			let body = '';
			for await (const chunk of req) body += chunk;
			const name = decodeURIComponent(url.pathname.slice(5));
			const command = commands[name];
			res.setHeader('Content-Type', 'application/json');
			if (!command) return res.writeHead(400).end(JSON.stringify(`Command ${name} not found`));
			try {
				return res.end(JSON.stringify(command(JSON.parse(body || '{}')) ?? null));
			} catch (error) {
				return res.writeHead(400).end(JSON.stringify(String(error)));
			}
		}
		if (url.pathname === '/events') {
			res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
			res.write(': connected\n\n');
			streams.add(res);
			req.on('close', () => streams.delete(res));
			return;
		}
		let path = decodeURIComponent(url.pathname).replace(/\/$/, '').slice(1) || 'index.html';
		const candidates = [path, `${path}.html`, `${path}/index.html`, 'index.html'].map((p) => normalize(join(BUILD, p)));
		const file = candidates.find((p) => p.startsWith(BUILD) && existsSync(p) && statSync(p).isFile());
		res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'text/html' });
		createReadStream(file).pipe(res);
	});

	return new Promise((resolve) =>
		server.listen(port, '127.0.0.1', () => {
			const address = `http://127.0.0.1:${server.address().port}`;
			resolve({
				url: `${address}/?code=${code}`,
				address,
				store: () => fetch(`${address}/__store`).then((r) => r.json()),
				emit: (event, payload) => fetch(`${address}/__emit`, { method: 'POST', body: JSON.stringify({ event, payload }) }),
				stop: () => new Promise((done) => { for (const s of streams) s.end(); server.close(() => done()); server.closeAllConnections(); })
			});
		})
	);
}

if (import.meta.url === `file://${process.argv[1]}`) {
	const mock = await startMock({ port: Number(process.env.PORT ?? 0) });
	console.log(`Ostrel is listening on ${mock.url}`);
}
