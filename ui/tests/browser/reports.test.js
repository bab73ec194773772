// The reports page against the headless front-end on the seeded day.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot, session } from './pages.js';

let s;
before(async () => (s = await session()));
after(async () => s?.close());

const chartPoints = async (page) => Number(await page.getByTestId('reports-chart').getAttribute('data-points'));
// Puts the pointer over the chart's plot at `fraction` of its width (0: the first day, 1: the last)
// and reads the hover readout: the day and the productive line's value.
async function readoutAt(page, fraction) {
	const box = await page.getByTestId('reports-chart').getByRole('img', { name: 'Chart' }).boundingBox();
	// The plot leaves 64 px on the left for the values and 44 px on the right.
	await page.mouse.move(box.x + 64 + fraction * (box.width - 64 - 44), box.y + box.height / 2);
	const readout = page.getByTestId('chart-readout');
	return [await readout.locator('[data-date]').textContent(), await readout.locator('[data-value=productivePercentage]').textContent()];
}
const percentOf = async (page, tile) => (await page.getByTestId(`tile-${tile}`).textContent()).match(/(\d+)% of total/)[1];

describe('reports', () => {
	it('opens on the last eight days, and a one-day range gives one point equal to the card', async () => {
		const page = await s.open('/reports', 'productivity-card');
		await page.waitForFunction(() => document.querySelector('[data-testid=reports-chart]')?.dataset.points === '8');
		assert.equal(await page.getByTestId('range-start').textContent(), 'February 26, 2024');
		assert.equal(await page.getByTestId('range-end').textContent(), 'March 4, 2024');
		await page.getByTestId('category-shares').getByText('Seed Work').waitFor();
		await page.getByTestId('keyword-shares').getByText('seedchat').waitFor();
		await screenshot(page, 'reports');
		// The lines fill the plot: the first day on the value axis, the last 44 px before the right
		// edge; the first days (0 %) on the date axis, 24 px above the bottom.
		const plot = await page.getByTestId('reports-chart').getByRole('img', { name: 'Chart' }).boundingBox();
		const [start, end] = await page
			.getByTestId('reports-chart')
			.locator('path[data-line=productivePercentage]')
			.evaluate((path) => [0, path.getTotalLength()].map((at) => path.getPointAtLength(at).matrixTransform(path.getScreenCTM())).map(({ x, y }) => ({ x, y })));
		const near = (a, b) => Math.abs(a - b) <= 1;
		assert.ok(near(start.x, plot.x + 64) && near(end.x, plot.x + plot.width - 44), `line from ${start.x} to ${end.x} in ${plot.x}+${plot.width}`);
		assert.ok(near(start.y, plot.y + plot.height - 24), `first day at ${start.y} in ${plot.y}+${plot.height}`);
		// The readout follows the pointer from day to day; it goes when the pointer leaves.
		const productive = `${await percentOf(page, 'productive')}%`;
		assert.deepEqual(await readoutAt(page, 1), ['Mar 4, 2024', productive]);
		assert.deepEqual(await readoutAt(page, 6 / 7 - 0.05), ['Mar 3, 2024', '0%']);
		assert.deepEqual(await readoutAt(page, 0.02), ['Feb 26, 2024', '0%']);
		assert.deepEqual(await readoutAt(page, 1), ['Mar 4, 2024', productive]);
		await page.mouse.move(0, 0);
		await page.getByTestId('chart-readout').waitFor({ state: 'detached' });

		await page.getByTestId('range-picker').click();
		// No day after today can be picked.
		const day = (date) => page.locator(`[data-value="${date}"]:not([data-outside-month])`).first();
		assert.equal(await day('2024-03-05').getAttribute('data-disabled'), '');
		// The two months shown end with today's: none lies wholly after it, and none comes next.
		const calendar = page.locator('[data-slot=range-calendar]');
		const shown = await calendar.locator('[data-bits-day]:not([data-outside-month])').evaluateAll((days) => [...new Set(days.map((d) => d.dataset.value.slice(0, 7)))]);
		assert.deepEqual(shown, ['2024-02', '2024-03']);
		assert.equal(await calendar.locator('[data-range-calendar-next-button], [data-calendar-next-button]').first().isDisabled(), true);
		assert.deepEqual(await calendar.getByRole('combobox', { name: 'Select a month' }).locator('option').allTextContents(), ['January', 'February', 'March']);
		await day('2024-03-04').locator('[data-bits-day]').click();
		await day('2024-03-04').locator('[data-bits-day]').click();
		await page.waitForFunction(() => document.querySelector('[data-testid=reports-chart]')?.dataset.points === '1');
		assert.equal(await page.getByTestId('range-start').textContent(), 'March 4, 2024');

		assert.deepEqual(await readoutAt(page, 0.5), ['Mar 4, 2024', `${await percentOf(page, 'productive')}%`]);
		assert.equal(await chartPoints(page), 1);
		await page.close();
	});

	it('shows a loading sign in place of the old chart from the new range until all its days have answered', async () => {
		const page = await s.open('/reports', 'productivity-card');
		const chart = page.getByTestId('reports-chart');
		await page.waitForFunction(() => document.querySelector('[data-testid=reports-chart]')?.dataset.points === '8');
		// The new range's days are held back until the test lets them go.
		let release;
		const held = new Promise((done) => (release = done));
		await page.route(
			(u) => u.pathname === '/ipc/select_daily_productivity_reports_for_days',
			async (route) => {
				await held;
				await route.continue();
			}
		);
		await page.getByTestId('range-picker').click();
		const day = (date) => page.locator(`[data-value="${date}"]:not([data-outside-month]) [data-bits-day]`).first();
		await day('2024-02-27').click();
		await day('2024-03-03').click();
		await chart.getByRole('status').waitFor();
		assert.equal(await chart.locator('path[data-line]').count(), 0, 'the old lines are gone while the days load');
		release();
		await page.waitForFunction(() => document.querySelector('[data-testid=reports-chart]')?.dataset.points === '6');
		assert.equal(await chart.getByRole('status').count(), 0);
		assert.equal(await chart.locator('path[data-line]').count(), 4);
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
