// The dashboard's timeline against the headless front-end: reached and used from the keyboard to
// filter the activity table, and a busy day of a hundred short segments with an hour scale and
// only whole labels.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { session } from './pages.js';

// A busy Sunday before the seeded day: 104 spans of 4 to 11 minutes from 06:00, productive and
// unproductive in turn, so that each one is a segment of its own.
const BUSY_DAY = '2024-03-03T12:00:00+01:00';
const BUSY = 104;
function busySql() {
	const stored = (ms) => `${new Date(ms).toISOString().slice(0, 19).replace('T', ' ')}+00:00`;
	const lines = [];
	let t = Date.parse('2024-03-03T05:00:00Z');
	for (let i = 0; i < BUSY; i++) {
		const end = t + (4 + ((i * 7) % 8)) * 60_000;
		lines.push(
			`INSERT INTO triggers (id, title, executable_name, date_from, date_to) VALUES (${3000 + i}, 'busy ${i}', 'BusyApp', '${stored(t)}', '${stored(end)}');`,
			`INSERT INTO trigger_keywords (keyword_id, trigger_id) VALUES (${i % 2 ? 9001 : 9000}, ${3000 + i});`
		);
		t = end;
	}
	return lines.join('\n');
}

let s;
before(async () => (s = await session({ sql: busySql() })));
after(async () => s?.close());

const tableRows = (page) => page.getByTestId('activity-table').locator('tbody tr');

/** The dashboard on the busy day (the page believes it is noon of that day). */
async function busyDay(width) {
	const page = await s.open('/', 'productivity-card');
	await page.setViewportSize({ width, height: 900 });
	await page.clock.setFixedTime(new Date(BUSY_DAY));
	await page.reload();
	await page.getByTestId('day-heading').getByText('Sunday, March 3, 2024').waitFor();
	await page.waitForFunction((n) => document.querySelectorAll('[data-testid=timeline] [data-segment]').length === n, BUSY);
	return page;
}

describe('timeline', () => {
	it('is reached with Tab, moved along with the arrow keys, and selects with Enter, with a visible focus', async () => {
		const page = await s.open('/', 'productivity-card');
		const segments = page.getByTestId('timeline').locator('[data-segment]');
		await segments.first().waitFor();
		// From the control before it (the day picker's total), Tab lands on the first segment.
		await page.getByTestId('total-badge').click();
		let steps = 0;
		while (!(await segments.first().evaluate((el) => el === document.activeElement)) && steps++ < 10) await page.keyboard.press('Tab');
		assert.ok(await segments.first().evaluate((el) => el === document.activeElement), 'Tab reaches the timeline');
		const ring = await segments.first().evaluate((el) => getComputedStyle(el).boxShadow);
		assert.notEqual(ring, 'none', 'the focused segment shows it');

		// The second segment is the focus stretch from 09:40 to 10:20: one row of the table.
		await page.keyboard.press('ArrowRight');
		assert.ok(await segments.nth(1).evaluate((el) => el === document.activeElement));
		assert.equal(await segments.first().getAttribute('tabindex'), '-1', 'one segment at a time takes the Tab stop');
		await page.keyboard.press('Enter');
		assert.equal(await segments.nth(1).getAttribute('aria-selected'), 'true');
		await page.waitForFunction(() => document.querySelectorAll('[data-testid=activity-table] tbody tr').length === 1);
		assert.match(await tableRows(page).first().textContent(), /10:20:00/);

		// Shift+Enter on the next one widens the selection to both; Escape clears it.
		await page.keyboard.press('ArrowRight');
		await page.keyboard.press('Shift+Enter');
		assert.deepEqual(await segments.evaluateAll((els) => els.slice(0, 3).map((el) => el.getAttribute('aria-selected'))), ['false', 'true', 'true']);
		await page.waitForFunction(() => document.querySelectorAll('[data-testid=activity-table] tbody tr').length === 2);
		await page.keyboard.press('Escape');
		assert.deepEqual(await segments.evaluateAll((els) => els.filter((el) => el.getAttribute('aria-selected') === 'true').length), 0);
		await page.waitForFunction(() => document.querySelectorAll('[data-testid=activity-table] tbody tr').length === 17);
		await page.close();
	});

	for (const width of [1150, 1920]) {
		it(`shows an hour scale and only whole labels on a busy day at ${width} px`, async () => {
			const page = await busyDay(width);
			const measured = await page.getByTestId('timeline').evaluate((row) => {
				const segments = [...row.querySelectorAll('[data-segment]')];
				const cut = segments
					.map((el) => el.querySelector('span'))
					.filter((label) => label.textContent !== '' && label.scrollWidth > label.clientWidth + 0.5)
					.map((label) => `${label.textContent} in ${label.clientWidth} px`);
				const hours = [...document.querySelectorAll('[data-testid=timeline-hours] [data-hour]')].map((el) => ({
					text: el.textContent,
					left: el.getBoundingClientRect().left,
					right: el.getBoundingClientRect().right
				}));
				const rowBox = row.getBoundingClientRect();
				return { cut, hours, rowLeft: rowBox.left, rowRight: rowBox.right };
			});
			assert.deepEqual(measured.cut, [], 'no label is cut');
			const texts = measured.hours.map((h) => h.text);
			assert.ok(texts.length >= 3, `hour marks are labelled: ${texts}`);
			// In time order, within the row, and apart from each other.
			for (const [i, h] of measured.hours.entries()) {
				assert.ok(h.left >= measured.rowLeft - 0.5 && h.right <= measured.rowRight + 0.5, `${h.text} lies inside the row`);
				if (i > 0) assert.ok(h.left > measured.hours[i - 1].right, `${h.text} does not overlap ${measured.hours[i - 1].text}`);
			}
			assert.equal(texts[0], '6 AM');
			assert.ok(texts.includes('12 PM') || texts.includes('1 PM'), `${texts}`);
			await page.close();
		});
	}

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
