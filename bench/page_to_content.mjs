// How fast the interface draws in headless Chromium, served by the real `ostrel --headless` from a
// copy of the generated year, then of the five generated years when that file exists:
// - page to content for the dashboard, the busiest category's page and the reports page: the first
//   navigation of a new browser context (empty cache; the session — cookie and stored key — carried
//   over), from the start of the navigation to the first frame that shows every part with its data;
// - on a freshly opened dashboard (new context each time): a day change (a day picked in the day
//   picker, from the click to the new day's figures drawn), the Uncategorized dialog's opening (click
//   to rows) and its next page (click to the new rows);
// - on a freshly opened reports page: the whole year picked in the range picker, from the click on
//   its last day to the year's chart, and to the first frame that shows a loading sign in place of
//   the chart.
// Each figure is the median of 5 (OSTREL_BENCH_RUNS sets another number) after one untimed run,
// printed beside its goal; the figures that miss are marked and named at the end (exit status 0 all
// the same: it is a measure, not a test).
//
// Needs build/ostrel (or OSTREL_BIN) and build/bench/bench_read_commands (`make bench` builds both); the year is the file
// of OSTREL_BENCH_QUERIES_DB (default year_of_queries.sqlite3 in the working directory), made on
// the first run; the five years are OSTREL_BENCH_HISTORY_DB (default five_years_of_queries.sqlite3),
// made by `bench_read_commands --five-years` and left out when missing. Everything stays on 127.0.0.1.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const REPO = resolve(new URL('..', import.meta.url).pathname);
const BUILD = resolve(process.env.BUILD_DIR ?? join(REPO, 'build'));
const require = createRequire(join(REPO, 'ui', 'package.json'));
const { chromium } = require('playwright-core');
const { runHeadless } = await import(join(REPO, 'ui', 'tests', 'browser', 'backend.js'));

// Noon of the year's last day in Berlin: the pages open on that day (the last of the five years too),
// and the clock runs on from there.
const NOW = new Date('2025-12-31T12:00:00+01:00');
const DAY_BEFORE = '2025-12-30';
const YEAR = { first: '2025-01-01', last: '2025-12-31', days: 365 };
const RUNS = Number(process.env.OSTREL_BENCH_RUNS ?? 5);

const GOAL = { page: 400, dayChange: 100, dialog: 150, yearReport: 500, loadingSign: 100 };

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
		document.querySelector('[data-testid="activity-table"] tbody tr td') !== null,
	reports: () =>
		document.querySelector('[data-testid="reports-chart"][data-points="8"] path[data-line]') !== null &&
		document.querySelector('[data-testid="productivity-card"] [data-testid="seconds"]') !== null &&
		document.querySelector('[data-testid="category-shares"] li') !== null &&
		document.querySelector('[data-testid="keyword-shares"] li') !== null
};

function dataFile(variable, name, generate) {
	const file = resolve(process.env[variable] ?? name);
	if (existsSync(file) || !generate) return existsSync(file) ? file : null;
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

// Installed before the page's own script: a clock that starts at NOW, a record of when the first
// data call goes out, and `__watch`, which notes the first frame in which a test holds (page to
// content: from the start of the navigation). The clock only moves what "now" is (Date() and
// Date.now()); the test tools' fake clock also routes every timer and every date format through
// its own code, which costs the page a few hundred milliseconds that it never spends for a user.
function instruments(kind) {
	return `(() => {
		const RealDate = Date;
		const offset = ${NOW.getTime()} - RealDate.now();
		function ShiftedDate(...args) {
			if (!new.target) return new RealDate(RealDate.now() + offset).toString();
			return args.length === 0 ? new RealDate(RealDate.now() + offset) : new RealDate(...args);
		}
		ShiftedDate.prototype = RealDate.prototype;
		ShiftedDate.now = () => RealDate.now() + offset;
		ShiftedDate.parse = RealDate.parse;
		ShiftedDate.UTC = RealDate.UTC;
		window.Date = ShiftedDate;
		const now = performance.now.bind(performance);
		const frame = window.requestAnimationFrame.bind(window);
		const fetch = window.fetch.bind(window);
		window.fetch = (resource, init) => {
			if (window.__firstCallAt === undefined && String(resource).startsWith('/ipc/')) window.__firstCallAt = now();
			return fetch(resource, init);
		};
		window.__seen = {};
		window.__watch = (name, test) => {
			const poll = () => {
				if (test()) window.__seen[name] = now();
				else frame(poll);
			};
			frame(poll);
		};
		window.__watch('content', ${CONTENT[kind].toString()});
	})();`;
}

// Clicks `locator`, having set up the tests to watch for from that click on; returns the time from
// the click (as the page received it) to the first frame in which each test held.
async function timeClick(page, locator, tests, timeout = 120_000) {
	await locator.waitFor({ timeout });
	await page.evaluate((sources) => {
		window.__seen = {};
		window.__clickAt = undefined;
		document.addEventListener(
			'click',
			(event) => {
				window.__clickAt = event.timeStamp;
				for (const [name, source] of Object.entries(sources)) window.__watch(name, new Function(`return (${source})()`));
			},
			{ capture: true, once: true }
		);
	}, Object.fromEntries(Object.entries(tests).map(([name, test]) => [name, test.toString()])));
	await locator.click();
	const names = Object.keys(tests).filter((name) => !name.startsWith('optional:'));
	await page.waitForFunction((wanted) => wanted.every((name) => window.__seen[name] !== undefined), names, { timeout, polling: 20 });
	// A moment for the optional tests (a loading sign that never comes is then "never").
	await page.waitForTimeout(50);
	return page.evaluate(() => Object.fromEntries(Object.entries(window.__seen).map(([name, at]) => [name, at - window.__clickAt])));
}

const median = (values) => {
	const known = values.filter((v) => Number.isFinite(v));
	if (known.length < values.length) return NaN;
	return [...known].sort((a, b) => a - b)[Math.floor(known.length / 2)];
};

async function main() {
	const sizes = [
		{ label: 'the generated year', file: dataFile('OSTREL_BENCH_QUERIES_DB', 'year_of_queries.sqlite3', true) },
		{ label: 'five generated years', file: dataFile('OSTREL_BENCH_HISTORY_DB', 'five_years_of_queries.sqlite3', false) }
	];
	const misses = [];
	console.log(`Interface in headless Chromium, median of ${RUNS} cold runs (ms); load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
	for (const size of sizes) {
		if (!size.file) {
			console.log(`\n${size.label}: no file (bench_read_commands --five-years makes it); left out`);
			continue;
		}
		await measureSize(size, misses);
	}
	console.log(`\nload ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
	console.log(misses.length === 0 ? 'every figure meets its goal' : `missed: ${misses.join('; ')}`);
}

async function measureSize(size, misses) {
	const dataDir = mkdtempSync(join(tmpdir(), 'ostrel-bench-pages-'));
	let server;
	let browser;
	try {
		copyFileSync(size.file, join(dataDir, '.sqlite3'));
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
		const urls = { dashboard: `${origin}/`, category: `${origin}/categories/${busy.id}`, reports: `${origin}/reports` };

		// A page opened in a new context, its content there; closed by `done`.
		const open = async (kind) => {
			const context = await browser.newContext({ ...options, storageState });
			const page = await context.newPage();
			await page.addInitScript(instruments(kind));
			await page.goto(urls[kind], { waitUntil: 'commit' });
			await page.waitForFunction(() => window.__seen.content !== undefined, null, { timeout: 120_000, polling: 20 });
			const figures = await page.evaluate(() => ({ content: window.__seen.content, firstCall: window.__firstCallAt ?? NaN }));
			return { page, figures, done: () => context.close() };
		};
		const repeat = async (once) => {
			const runs = [];
			for (let i = 0; i <= RUNS; ++i) {
				const figure = await once();
				if (i > 0) runs.push(figure);
			}
			return runs;
		};
		const row = (name, value, goal, extra = '') => {
			const shown = Number.isFinite(value) ? value.toFixed(0) : 'never';
			const miss = !(value <= goal);
			if (miss) misses.push(`${name} on ${size.label} (${shown} ms, goal ${goal})`);
			console.log(`${name.padEnd(44)} ${extra.padStart(10)} ${shown.padStart(9)} ${`<= ${goal}`.padStart(8)} ${miss ? '[MISSED]' : '[met]'} on ${size.label}`);
		};

		console.log(`\n${size.label} (busiest category ${busy.id}, ${busy.spans} spans)`);
		console.log(`${'figure'.padEnd(44)} ${'first call'.padStart(10)} ${'ms'.padStart(9)} ${'goal'.padStart(8)}`);
		for (const kind of ['dashboard', 'category', 'reports']) {
			const runs = await repeat(async () => {
				const { figures, done } = await open(kind);
				await done();
				return figures;
			});
			row(`page to content: ${kind}`, median(runs.map((r) => r.content)), GOAL.page, median(runs.map((r) => r.firstCall)).toFixed(0));
		}

		// What the day's figures show: it changes once another day is drawn.
		const signature = () =>
			[
				document.querySelector('[data-testid="timeline"] [data-segment]')?.getAttribute('aria-label'),
				document.querySelector('[data-testid="productivity-card"] [data-testid="seconds"]')?.textContent,
				document.querySelector('[data-testid="category-shares"] li')?.textContent,
				document.querySelector('[data-testid="activity-table"] tbody tr')?.textContent
			].join('|');
		const dayChanges = await repeat(async () => {
			const { page, done } = await open('dashboard');
			await page.getByRole('button', { name: 'December 31, 2025', exact: true }).click();
			const before = await page.evaluate(`(${signature.toString()})()`);
			const day = page.locator(`[data-value="${DAY_BEFORE}"]:not([data-outside-month]) [data-bits-day]`).first();
			const test = new Function(
				`return () => document.querySelector('[data-testid="day-heading"]')?.textContent?.includes('December 30') === true && (${signature.toString()})() !== ${JSON.stringify(before)}`
			)();
			const figures = await timeClick(page, day, { done: test });
			await done();
			return figures.done;
		});
		row('day change (picked in the calendar)', median(dayChanges), GOAL.dayChange);

		const firstRow = () => document.querySelector('[data-testid="uncategorized-table"] tbody tr')?.textContent ?? '';
		const dialog = await repeat(async () => {
			const { page, done } = await open('dashboard');
			const opened = await timeClick(page, page.getByRole('button', { name: 'Uncategorized Activities' }), {
				done: () => document.querySelector('[data-testid="uncategorized-table"] tbody tr td') !== null
			});
			const before = await page.evaluate(firstRow);
			const test = new Function(
				`return () => document.querySelector('[role=dialog] [data-testid=pager] [aria-current=page]')?.textContent?.trim() === '2' && (${firstRow.toString()})() !== ${JSON.stringify(before)}`
			)();
			const paged = await timeClick(page, page.getByRole('dialog').getByRole('button', { name: 'Go to next page' }), { done: test });
			await done();
			return { open: opened.done, next: paged.done };
		});
		row('Uncategorized dialog: open', median(dialog.map((d) => d.open)), GOAL.dialog);
		row('Uncategorized dialog: next page', median(dialog.map((d) => d.next)), GOAL.dialog);

		const year = await repeat(async () => {
			const { page, done } = await open('reports');
			await page.getByTestId('range-picker').click();
			const calendar = page.locator('[data-slot=range-calendar]');
			const pick = async (month, date) => {
				await calendar.getByRole('combobox', { name: 'Select a month' }).selectOption(month);
				await calendar.locator(`[data-value="${date}"]:not([data-outside-month]) [data-bits-day]`).first().click();
			};
			await pick('1', YEAR.first);
			await calendar.getByRole('combobox', { name: 'Select a month' }).selectOption('12');
			const figures = await timeClick(page, calendar.locator(`[data-value="${YEAR.last}"]:not([data-outside-month]) [data-bits-day]`).first(), {
				done: new Function(
					`return () => document.querySelector('[data-testid="reports-chart"][data-points="${YEAR.days}"] path[data-line]') !== null`
				)(),
				// A loading sign where the chart is, and the old lines gone.
				'optional:sign': () =>
					document.querySelector('[data-testid="reports-chart"] [role="status"]') !== null &&
					document.querySelector('[data-testid="reports-chart"] path[data-line]') === null
			});
			await done();
			return figures;
		});
		row('reports over the whole year', median(year.map((y) => y.done)), GOAL.yearReport);
		row('  its loading sign (old chart gone)', median(year.map((y) => y['optional:sign'] ?? NaN)), GOAL.loadingSign);
	} finally {
		await browser?.close();
		await server?.stop();
		rmSync(dataDir, { recursive: true, force: true });
	}
}

await main();
