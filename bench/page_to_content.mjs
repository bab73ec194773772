// Page-to-content time in headless Chromium on the generated year: the dashboard and the page of the
// busiest category, served by the real `ostrel --headless` from a copy of the year's database.
// Each figure is the median of 5 navigations (OSTREL_BENCH_RUNS sets another number) after one
// untimed one, each in a new browser context
// (empty cache, the session — cookie and stored key — carried over). Printed: time to the first data call and to the
// content, both from the start of the navigation, beside the goal.
//
// Needs build/ostrel (or OSTREL_BIN) and build/bench/bench_read_commands (`make bench` builds both); the year is the file
// of OSTREL_BENCH_QUERIES_DB (default year_of_queries.sqlite3 in the working directory), made on
// the first run. Everything stays on 127.0.0.1.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const REPO = resolve(new URL('..', import.meta.url).pathname);
const BUILD = resolve(process.env.BUILD_DIR ?? join(REPO, 'build'));
const require = createRequire(join(REPO, 'ui', 'package.json'));
const { chromium } = require('playwright-core');
const { runHeadless } = await import(join(REPO, 'ui', 'tests', 'browser', 'backend.js'));

// Noon of the year's last day in Berlin: the pages open on that day.
const NOW = new Date('2025-12-31T12:00:00+01:00');
const RUNS = Number(process.env.OSTREL_BENCH_RUNS ?? 5);

// What counts as content: every part of the page that shows data has its data.
const CONTENT = {
	dashboard: () =>
		document.querySelector('[data-testid="timeline"] [data-segment]') !== null &&
		document.querySelector('[data-testid="productivity-card"] [data-testid="seconds"]') !== null &&
		document.querySelector('[data-testid="category-shares"] li') !== null &&
		document.querySelector('[data-testid="keyword-shares"] li') !== null &&
		document.querySelector('[data-testid="activity-table"] tbody tr td') !== null,
	category: () =>
		document.querySelector('[data-testid="category-keywords"]') !== null &&
		document.querySelector('[data-testid="category-chart"] path[data-line]') !== null &&
		document.querySelector('[data-testid="activity-table"] tbody tr td') !== null
};

function yearFile() {
	const file = resolve(process.env.OSTREL_BENCH_QUERIES_DB ?? 'year_of_queries.sqlite3');
	if (existsSync(file)) return file;
	const prepare = spawnSync(join(BUILD, 'bench', 'bench_read_commands'), ['--prepare'], {
		env: { ...process.env, OSTREL_BENCH_QUERIES_DB: file, TZ: 'Europe/Berlin' },
		stdio: 'inherit'
	});
	if (prepare.status !== 0) throw new Error('could not prepare the year (build bench_read_commands first)');
	return file;
}

function sql(database, query) {
	const result = spawnSync('sqlite3', ['-json', database, query], { encoding: 'utf8' });
	if (result.status !== 0) throw new Error(result.stderr);
	return result.stdout.trim() === '' ? [] : JSON.parse(result.stdout);
}

// Records, in the page's own clock (0 = start of the navigation), when the first data call goes out
// and when the content first shows. It runs before the fake clock is installed, so it keeps the real
// performance clock and animation frames.
function watchContent(kind) {
	return `(() => {
		const now = performance.now.bind(performance);
		const frame = window.requestAnimationFrame.bind(window);
		const test = ${CONTENT[kind].toString()};
		const fetch = window.fetch.bind(window);
		window.fetch = (resource, init) => {
			if (window.__firstCallAt === undefined && String(resource).startsWith('/ipc/')) window.__firstCallAt = now();
			return fetch(resource, init);
		};
		const poll = () => {
			if (test()) window.__contentAt = now();
			else frame(poll);
		};
		frame(poll);
	})();`;
}

async function measure(page, url) {
	await page.goto(url, { waitUntil: 'commit' });
	await page.waitForFunction(() => window.__contentAt !== undefined, null, { timeout: 120_000, polling: 20 });
	return page.evaluate(() => ({ content: window.__contentAt, firstCall: window.__firstCallAt ?? NaN }));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
	const year = yearFile();
	const dataDir = mkdtempSync(join(tmpdir(), 'ostrel-bench-pages-'));
	let server;
	let browser;
	try {
		copyFileSync(year, join(dataDir, '.sqlite3'));
		writeFileSync(join(dataDir, '.settings'), JSON.stringify({ donationPopupCompleted: true }));
		const [busy] = sql(
			join(dataDir, '.sqlite3'),
			'SELECT ck.category_id AS id, COUNT(DISTINCT tk.trigger_id) AS spans FROM category_keywords ck ' +
				'JOIN trigger_keywords tk ON tk.keyword_id = ck.keyword_id WHERE ck.category_id > 1 ' +
				'GROUP BY ck.category_id ORDER BY spans DESC LIMIT 1'
		);
		server = runHeadless(process.env.OSTREL_BIN ?? join(BUILD, 'ostrel'), dataDir);
		const address = await server.url;
		browser = await chromium.launch({
			executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
			headless: true,
			args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking']
		});
		const options = { viewport: { width: 1280, height: 900 }, timezoneId: 'Europe/Berlin', locale: 'en-US' };
		// The one-time code gives the session (a cookie and the key the page stores for its
		// origin); every later context starts with both.
		const login = await browser.newContext(options);
		const first = await login.newPage();
		await first.goto(address);
		await first.getByTestId('app-column').waitFor({ timeout: 60_000 });
		const storageState = await login.storageState();
		await login.close();
		const origin = new URL(address).origin;

		const pages = [
			{ name: 'dashboard', kind: 'dashboard', url: `${origin}/`, goal: 400 },
			{ name: `category ${busy.id} (${busy.spans} spans)`, kind: 'category', url: `${origin}/categories/${busy.id}`, goal: 500 }
		];
		console.log(`Page to content in headless Chromium on the generated year, median of ${RUNS} (ms)`);
		console.log(`${'page'.padEnd(34)} ${'first data call'.padStart(16)} ${'content'.padStart(9)} ${'goal'.padStart(8)}`);
		for (const target of pages) {
			const runs = [];
			for (let i = 0; i <= RUNS; ++i) {
				const context = await browser.newContext({ ...options, storageState });
				const page = await context.newPage();
				await page.addInitScript(watchContent(target.kind));
				await page.clock.setFixedTime(NOW);
				const figure = await measure(page, target.url);
				await context.close();
				if (i > 0) runs.push(figure);
			}
			const content = median(runs.map((r) => r.content));
			const firstCall = median(runs.map((r) => r.firstCall));
			const mark = content <= target.goal ? '' : ' OVER';
			console.log(
				`${target.name.padEnd(34)} ${firstCall.toFixed(0).padStart(16)} ${content.toFixed(0).padStart(9)} ${`<= ${target.goal}`.padStart(8)}${mark}`
			);
		}
	} finally {
		await browser?.close();
		await server?.stop();
		rmSync(dataDir, { recursive: true, force: true });
	}
}

await main();
