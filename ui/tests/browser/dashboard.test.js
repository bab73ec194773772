// The dashboard in Chromium against the headless front-end, on one seeded day.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startBackend } from './backend.js';
import { answerSupport, drawn, openBrowser, settled } from './browser.js';
import { eventually } from './pages.js';
import { expected } from './seed.js';

const ARTIFACTS = new URL('../../test-results/', import.meta.url).pathname;
mkdirSync(ARTIFACTS, { recursive: true });

let backend;
let browser;

before(async () => {
	backend = await startBackend();
	browser = await openBrowser();
});

after(async () => {
	await browser?.close();
	await backend?.stop();
});

/** Opens the dashboard through the one-time code (or, once used, the session cookie). */
let codeUsed = false;
async function dashboard(options = {}) {
	const page = await browser.newPage();
	if (options.events) {
		await page.route('**/events', (route) =>
			route.fulfill({ status: 200, headers: { 'Content-Type': 'text/event-stream' }, body: options.events() })
		);
	}
	await page.goto(codeUsed ? new URL('/', backend.url).href : backend.url);
	codeUsed = true;
	await page.getByTestId('productivity-card').waitFor();
	return page;
}

// The dialog opens once the store has answered; after the first test it stays away.
const dismissSupport = answerSupport;

/**
 * The dashboard, its event stream saying "newWindowData" every 200 ms or so while `stream.on`;
 * `stream.sent` counts the announcements handed to the page.
 */
async function announcingDashboard() {
	const stream = { on: false, sent: 0 };
	const page = await dashboard({
		events: () => {
			if (!stream.on) return 'retry: 200\n\n';
			stream.sent++;
			return 'retry: 200\nevent: newWindowData\ndata: 0\n\n';
		}
	});
	await dismissSupport(page);
	return { page, stream };
}

/** Announces new spans until the page has been handed `count` announcements. */
async function announce(stream, count = 3) {
	const until = stream.sent + count;
	stream.on = true;
	try {
		assert.ok(await eventually(() => stream.sent >= until, 20_000), 'the page takes the announcements');
	} finally {
		stream.on = false;
	}
}

const tableRows = (page) => page.getByTestId('activity-table').locator('tbody tr');
const waitForRows = (page, count) =>
	page.waitForFunction((n) => document.querySelectorAll('[data-testid=activity-table] tbody tr').length === n, count);

describe('dashboard', () => {
	it('asks for support once, and stores the answer in ".settings"', async (t) => {
		const page = await dashboard();
		const probe = await page.evaluate(() =>
			fetch('/ipc/plugin%3Astore%7Cget', {
				method: 'POST',
				headers: { 'X-Ostrel-Session': localStorage.getItem('ostrel:session') ?? '' },
				body: JSON.stringify({ path: '.settings', key: 'probe' })
			}).then((r) => r.text())
		);
		if (probe.includes('not found')) {
			await page.close();
			return t.skip(`the shell has no settings store yet (${probe})`);
		}
		await page.getByText('Hey! Would you consider supporting Ostrel?').waitFor();
		await page.getByRole('button', { name: 'No Thanks' }).click();
		await page.getByText('Hey! Would you consider supporting Ostrel?').waitFor({ state: 'hidden' });
		assert.ok(await eventually(async () => (await backend.settings()).donationPopupCompleted === true, 20_000));

		await page.reload();
		await page.getByTestId('productivity-card').waitFor();
		await settled(page);
		assert.equal(await page.getByText('Hey! Would you consider supporting Ostrel?').count(), 0);
		await page.close();
	});

	it("shows the day's heading, totals, timeline, shares and activity", async () => {
		const page = await dashboard();
		await dismissSupport(page);
		assert.equal(await page.getByTestId('day-heading').textContent(), 'Monday, March 4, 2024');
		assert.equal((await page.getByTestId('total-badge').textContent()).trim(), expected.total);
		for (const [tile, text] of [
			['focus', expected.focus],
			['productive', expected.productive],
			['neutral', expected.neutral],
			['unproductive', expected.unproductive]
		]) {
			assert.equal(await page.getByTestId(`tile-${tile}`).getByTestId('seconds').textContent(), text, tile);
		}
		const segments = page.getByTestId('timeline').locator('[data-segment]');
		assert.ok((await segments.count()) >= 3, 'the timeline has segments');
		await page.getByTestId('category-shares').getByText('Seed Work').waitFor();
		await page.getByTestId('keyword-shares').getByText('seedwork').waitFor();
		assert.equal(await tableRows(page).count(), 17);
		await page.screenshot({ path: `${ARTIFACTS}dashboard-light.png`, fullPage: true });
		await page.getByTestId('pager').getByRole('button', { name: '2' }).click();
		await waitForRows(page, expected.rows - 17);
		await page.close();
	});

	it('shows a tip on the first pointer over its trigger or keyboard focus on it, and hides it after', async () => {
		const page = await dashboard();
		await dismissSupport(page);
		const tip = (text) => page.locator('[data-slot=tooltip-content]').getByText(text, { exact: true });
		const badge = page.getByTestId('total-badge');
		// The pointer comes once and stays: the tip opens all the same, then closes when it leaves.
		await badge.hover();
		await tip('Total Time').waitFor();
		assert.equal(await page.locator('[data-tooltip-trigger][aria-describedby]').count(), 1, 'the trigger names its tip');
		await page.mouse.move(640, 880);
		await tip('Total Time').waitFor({ state: 'hidden' });
		// A side bar link, whose tip is made only when it first opens.
		await page.getByRole('link', { name: 'Reports' }).hover();
		await tip('Reports').waitFor();
		await page.mouse.move(640, 880);
		await tip('Reports').waitFor({ state: 'hidden' });
		// From the keyboard: the date picker comes just before the total.
		await page.getByRole('button', { name: 'March 4, 2024' }).focus();
		await page.keyboard.press('Tab');
		await tip('Total Time').waitFor();
		await page.keyboard.press('Tab');
		await tip('Total Time').waitFor({ state: 'hidden' });
		await page.close();
	});

	it('filters the activity table to a stretch dragged on the timeline, and clears it with a click', async () => {
		const page = await dashboard();
		await dismissSupport(page);
		// From the second page: the one page of the stretch is shown, not an empty second one.
		await page.getByTestId('pager').getByRole('button', { name: '2' }).click();
		await waitForRows(page, expected.rows - 17);
		const first = page.getByTestId('timeline').locator('[data-segment]').first();
		const box = await first.boundingBox();
		const y = box.y + box.height / 2;
		await page.mouse.move(box.x + 5, y);
		await page.mouse.down();
		await page.mouse.move(box.x + box.width / 2, y, { steps: 5 });
		await page.mouse.up();
		assert.equal(await first.getAttribute('data-selected'), 'true');
		await waitForRows(page, 1);
		assert.match(await tableRows(page).first().textContent(), /9:40:00/);

		await page.mouse.click(box.x + 5, y);
		assert.equal(await first.getAttribute('data-selected'), 'false');
		await waitForRows(page, 17);
		await page.close();
	});

	it('categorizes uncategorized activities: the keyword is stored and the row leaves the dialog', async () => {
		const page = await dashboard();
		await dismissSupport(page);
		await page.getByRole('button', { name: 'Uncategorized Activities' }).click();
		const rows = page.getByTestId('uncategorized-table').locator('tbody tr');
		await rows.first().waitFor();
		assert.equal(await rows.count(), expected.uncategorized);

		const categorize = async (app, keyword) => {
			const row = rows.filter({ hasText: app });
			await row.getByRole('button', { name: 'Categorize' }).click();
			await page.getByRole('combobox').filter({ hasText: 'Select a category...' }).click();
			await page.getByRole('option', { name: 'Seed Work' }).click();
			await page.getByRole('combobox', { name: 'Keyword' }).click();
			await page.getByRole('option', { name: keyword, exact: true }).click();
			await page.getByRole('button', { name: 'Save', exact: true }).click();
		};

		await categorize('SeedShell', 'SeedShell');
		await page.waitForFunction(() => !document.querySelector('[data-testid=uncategorized-table]')?.textContent?.includes('SeedShell'));
		assert.equal(await rows.count(), expected.uncategorized - 1);
		if (backend.kind === 'binary') {
			const stored = backend.sql("SELECT keyword, check_in_url, check_in_executable_name, submitted FROM keywords WHERE keyword = 'SeedShell'");
			assert.deepEqual(stored, [{ keyword: 'SeedShell', check_in_url: 0, check_in_executable_name: 1, submitted: 1 }]);
			const links = backend.sql("SELECT category_id FROM category_keywords JOIN keywords ON keywords.id = keyword_id WHERE keyword = 'SeedShell'");
			assert.deepEqual(links, [{ category_id: 900 }]);
		}

		// The last one: the dialog closes and its button goes away.
		await categorize('example.org', 'example.org');
		await page.getByRole('button', { name: 'Uncategorized Activities' }).waitFor({ state: 'detached' });
		if (backend.kind === 'binary') {
			const stored = backend.sql("SELECT check_in_url, check_in_executable_name FROM keywords WHERE keyword = 'example.org'");
			assert.deepEqual(stored, [{ check_in_url: 1, check_in_executable_name: 0 }]);
		}
		await page.close();
	});

	it('asks only for the count while the uncategorized dialog is closed, and opens it on the current rows', async (t) => {
		if (backend.kind !== 'binary') return t.skip('needs the real database to add spans to');
		const { page, stream } = await announcingDashboard();
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		const limits = [];
		page.on('request', (request) => {
			if (request.url().includes('/ipc/select_all_uncategorized_triggers_with_pagination')) limits.push(request.postDataJSON().limit);
		});
		const uncategorized = (id, title) =>
			backend.sql(
				`INSERT INTO triggers (id, title, executable_name, date_from, date_to) VALUES (${id}, '${title}', 'SeedLate', '2024-03-04 15:00:00+00:00', '2024-03-04 15:01:00+00:00'); INSERT INTO uncategorized_triggers (trigger_id) VALUES (${id})`
			);
		const button = page.getByRole('button', { name: 'Uncategorized Activities' });
		const table = page.getByTestId('uncategorized-table');

		uncategorized(601, 'first late span');
		await announce(stream);
		await button.click();
		await table.getByText('first late span').waitFor();
		await page.keyboard.press('Escape');
		await table.waitFor({ state: 'detached' });

		// Closed: a new span refreshes the button's count, not the rows behind it.
		uncategorized(602, 'second late span');
		limits.length = 0;
		await announce(stream);
		assert.ok(await eventually(() => limits.length > 0, 20_000), 'the count is asked for again');
		await settled(page);
		assert.ok(limits.every((limit) => limit === 1), `page sizes asked for: ${limits}`);

		// Opened again: the first rows drawn are the current ones, not those of the first opening.
		const firstDrawn = page.evaluate(
			() =>
				new Promise((done) => {
					const watch = new MutationObserver(() => {
						const rows = document.querySelector('[data-testid=uncategorized-table] tbody');
						if (!rows) return;
						watch.disconnect();
						done(rows.textContent);
					});
					watch.observe(document.body, { childList: true, subtree: true });
				})
		);
		await button.click();
		assert.match(await firstDrawn, /second late span/);
		backend.sql('DELETE FROM uncategorized_triggers WHERE trigger_id IN (601, 602); DELETE FROM triggers WHERE id IN (601, 602)');
		await page.close();
	});

	it('shows new spans: at once with the focus, at most every few seconds without it, at once when it returns', async (t) => {
		if (backend.kind !== 'binary') return t.skip('needs the real database to add spans to');
		const { page, stream } = await announcingDashboard();
		let refreshes = 0;
		page.on('request', (request) => {
			if (request.url().includes('/ipc/select_daily_productivity_reports')) refreshes++;
		});
		let added = 0;
		const addSpan = () => {
			added++;
			const from = `2024-03-04 13:${String(10 + added * 2).padStart(2, '0')}:00+00:00`;
			const to = `2024-03-04 13:${String(11 + added * 2).padStart(2, '0')}:00+00:00`;
			backend.sql(
				`INSERT INTO triggers (id, title, executable_name, date_from, date_to) VALUES (${500 + added}, 'fresh span ${added}', 'SeedShell', '${from}', '${to}')`
			);
			return `fresh span ${added}`;
		};
		const table = page.getByTestId('activity-table');
		const focus = (event) => page.evaluate((name) => window.dispatchEvent(new Event(name)), event);

		// With the focus: the new span shows as soon as it is announced.
		await focus('focus');
		const first = addSpan();
		stream.on = true;
		await table.getByText(first).waitFor({ timeout: 8000 });
		stream.on = false;
		await settled(page);

		// Without it: a stream of new spans redraws at most once every 10 s (and once at its start),
		// and the last of them still shows once the stream ends.
		await focus('blur');
		refreshes = 0;
		const started = Date.now();
		await announce(stream, 5);
		const second = addSpan();
		await announce(stream, 7);
		const lasted = Date.now() - started;
		await table.getByText(second).waitFor({ timeout: 30_000 });
		const allowed = 2 + Math.floor(lasted / 10_000);
		assert.ok(refreshes <= allowed, `${refreshes} redraws while 12 spans were announced in ${lasted} ms`);

		// The focus coming back shows what waited at once: the stream's spacing, counted from the
		// redraw that showed the second span, would show it only 10 s after that redraw.
		const secondShown = Date.now();
		const waited = refreshes;
		const third = addSpan();
		await announce(stream, 3);
		assert.equal(refreshes, waited, 'announced without the focus, the span waits');
		await focus('focus');
		await table.getByText(third).waitFor({ timeout: 30_000 });
		const shownAfter = Date.now() - secondShown;
		assert.ok(shownAfter < 9000, `shown ${shownAfter} ms after the last redraw: the focus did not bring it`);
		await page.close();
	});

	it('comes with every weight of its font that its first view draws', async () => {
		const page = await dashboard();
		await dismissSupport(page);
		const { preloaded, drawn } = await page.evaluate(async () => {
			await document.fonts.ready;
			return {
				preloaded: [...document.querySelectorAll('link[rel="preload"][as="font"]')].map(
					(link) => /-(\d{3})-normal\.[^/]*\.woff2$/.exec(link.href)?.[1] ?? link.href
				),
				drawn: [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.weight)
			};
		});
		await page.close();
		assert.ok(drawn.length > 0);
		assert.deepEqual(drawn.filter((weight) => !preloaded.includes(weight)), []);
	});

	it('writes no console error at start when the update check cannot reach its host', async () => {
		const page = await browser.newPage();
		const errors = [];
		page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
		const checked = page.waitForResponse((r) => r.url().includes(`/ipc/${encodeURIComponent('plugin:updater|check')}`));
		await page.goto(new URL('/', backend.url).href);
		await page.getByTestId('productivity-card').waitFor();
		// The event stream stays open, so the network never falls idle: wait for the check's answer to
		// be read, then for the page to be done with what it asked.
		await (await checked).finished();
		await settled(page);
		assert.deepEqual(errors, []);
		await page.close();
	});

	it('closes the support dialog with Escape, and it comes back at the next start', async () => {
		const page = await dashboard();
		const title = page.getByText('Hey! Would you consider supporting Ostrel?');
		await page.evaluate(() =>
			fetch(`/ipc/${encodeURIComponent('plugin:store|delete')}`, {
				method: 'POST',
				headers: { 'X-Ostrel-Session': localStorage.getItem('ostrel:session') ?? '' },
				body: JSON.stringify({ path: '.settings', key: 'donationPopupCompleted' })
			})
		);
		await page.reload();
		await title.waitFor();
		await page.keyboard.press('Escape');
		await title.waitFor({ state: 'hidden' });
		await page.reload();
		await title.waitFor();
		await page.getByRole('button', { name: 'No Thanks' }).click();
		await title.waitFor({ state: 'hidden' });
		await page.close();
	});

	it('picks a day years back by month and year, and offers no day after today', async () => {
		const page = await dashboard();
		await dismissSupport(page);
		await page.getByRole('button', { name: 'March 4, 2024' }).click();
		const calendar = page.locator('[data-slot=calendar]');
		// No day after today, and no month wholly after it in the list.
		assert.equal(await calendar.locator('[data-bits-day][data-value="2024-03-05"]').getAttribute('data-disabled'), '');
		assert.equal(await calendar.locator('[data-bits-day][data-value="2024-03-04"]').getAttribute('data-disabled'), null);
		const month = calendar.getByRole('combobox', { name: 'Select a month' });
		const year = calendar.getByRole('combobox', { name: 'Select a year' });
		assert.deepEqual(await month.locator('option').allTextContents(), ['January', 'February', 'March']);
		assert.ok(!(await year.locator('option').allTextContents()).includes('2025'));
		// Two choices reach a day two years back.
		await year.selectOption('2022');
		await month.selectOption({ label: 'July' });
		await calendar.locator('[data-bits-day][data-value="2022-07-14"]').click();
		await page.getByTestId('day-heading').getByText('Thursday, July 14, 2022').waitFor();
		await page.close();
	});

	it('dims the whole window while the user is idle', async () => {
		let idle = true;
		const page = await dashboard({ events: () => `retry: 200\nevent: idleDetected\ndata: ${idle}\n\n` });
		await dismissSupport(page);
		const column = page.getByTestId('app-column');
		await page.waitForFunction(() => document.querySelector('[data-testid=app-column]')?.dataset.idle === 'true');
		assert.equal(await column.evaluate((el) => getComputedStyle(el).opacity), '0.5');
		idle = false;
		await page.waitForFunction(() => document.querySelector('[data-testid=app-column]')?.dataset.idle === 'false');
		assert.equal(await column.evaluate((el) => getComputedStyle(el).opacity), '1');
		await page.close();
	});

	it('follows the system into the dark theme', async () => {
		const page = await dashboard();
		await page.emulateMedia({ colorScheme: 'dark' });
		await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
		await drawn(page);
		await page.screenshot({ path: `${ARTIFACTS}dashboard-dark.png`, fullPage: true });
		await page.emulateMedia({ colorScheme: 'light' });
		await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(browser.errors, []));
});
