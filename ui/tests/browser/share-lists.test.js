// A day with hundreds of keywords: the dashboard's keyword share list draws the rows in view, and
// every row is still there to scroll to and to reach with Tab, in the server's order.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { session } from './pages.js';
import { SEED_DAY } from './seed.js';

// 300 keywords on the seeded day, each with more time than any seeded one, the first the most:
// the list opens with "many 1" and ends with "many 300" before the seeded keywords.
const MANY = 300;
function manySql() {
	const lines = [];
	for (let i = 1; i <= MANY; i++) {
		lines.push(
			`INSERT INTO keywords (id, keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, is_productive, submitted) VALUES (${20000 + i}, 'many ${i}', 1, 0, 0, 0, NULL, 1);`,
			`INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (${20000 + i}, ${200000 - i}, '${SEED_DAY}');`
		);
	}
	return lines.join('\n');
}

let s;
before(async () => (s = await session({ sql: manySql() })));
after(async () => s?.close());

const rows = (page) => page.getByTestId('keyword-shares').locator('li');

describe('share lists', () => {
	it('draw the rows in view of a long list, and reach every row by scrolling and by Tab', async () => {
		const page = await s.open('/', 'productivity-card');
		await rows(page).first().getByText('many 1', { exact: true }).waitFor();
		const drawn = await rows(page).count();
		assert.ok(drawn >= 10 && drawn < 60, `${drawn} of ${MANY} rows drawn`);

		// The list holds the height of every row: scrolled to its end, the keyword with the least time is last.
		const list = page.getByTestId('keyword-shares');
		await list.evaluate((box) => (box.scrollTop = box.scrollHeight));
		const [fewest] = s.backend.sql(
			`SELECT k.keyword FROM daily_keyword_reports d JOIN keywords k ON k.id = d.keyword_id WHERE d.date_created = '${SEED_DAY}' ORDER BY d.seconds, k.id DESC LIMIT 1`
		);
		await rows(page).last().getByText(fewest.keyword, { exact: true }).waitFor();
		await list.evaluate((box) => (box.scrollTop = box.scrollHeight / 2));
		await page.waitForFunction(() => [...document.querySelectorAll('[data-testid=keyword-shares] li')].some((li) => li.textContent.includes('many 150')));
		await list.evaluate((box) => (box.scrollTop = 0));
		await rows(page).first().getByText('many 1', { exact: true }).waitFor();

		// Tab goes from one keyword's link to the next, past the rows first drawn.
		await rows(page).first().getByRole('link').focus();
		const steps = drawn + 20;
		for (let i = 0; i < steps; i++) await page.keyboard.press('Tab');
		assert.equal(await page.evaluate(() => document.activeElement?.textContent), `many ${steps + 1}`);
		assert.ok(await page.evaluate(() => document.activeElement?.closest('[data-testid=keyword-shares]') !== null));
		await page.close();
	});

	it('fill a box taller than their first guess of it', async () => {
		// A tall window gives the reports page's lists far more height than the 40 % of it that a
		// list first draws rows for: the rows that the box shows are all drawn all the same.
		const page = await s.open('/', 'productivity-card');
		await page.setViewportSize({ width: 1280, height: 1800 });
		await page.goto(new URL('/reports', s.backend.url).href);
		await rows(page).first().getByText('many 1', { exact: true }).waitFor();
		await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
		const fill = await page.getByTestId('keyword-shares').evaluate((box) => {
			const drawn = box.querySelectorAll('li');
			return { box: box.getBoundingClientRect().bottom, last: drawn[drawn.length - 1].getBoundingClientRect().bottom, windowShare: box.clientHeight / innerHeight };
		});
		assert.ok(fill.windowShare > 0.5, `the box takes ${fill.windowShare} of the window`);
		assert.ok(fill.last >= fill.box, `rows drawn down to ${fill.last} px of a box ending at ${fill.box} px`);
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
