// The dashboard's uncategorized dialog over several days, against the headless front-end: the Time
// column shows the date where it changes, an idle span (no program, no link) offers nothing to
// categorize and says why, the popover's productivity toggle keeps its choice, and a link that the
// opener refuses ends in the error toast.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { session, toastWith } from './pages.js';

// An idle stretch of the seeded day and an uncategorized span of the day before.
const EXTRA = `
	INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to)
		VALUES (100, NULL, NULL, NULL, NULL, '2024-03-04 07:00:00+00:00', '2024-03-04 07:30:00+00:00');
	INSERT INTO uncategorized_triggers (trigger_id) VALUES (100);
	INSERT INTO triggers (id, title, url, bundle_identifier, executable_name, date_from, date_to)
		VALUES (101, 'late work', NULL, NULL, 'SeedYesterday', '2024-03-03 19:00:00+00:00', '2024-03-03 19:30:00+00:00');
	INSERT INTO uncategorized_triggers (trigger_id) VALUES (101);`;

let s;
before(async () => (s = await session({ sql: EXTRA })));
after(async () => s?.close());

async function openDialog() {
	const page = await s.open('/', 'productivity-card');
	await page.getByRole('button', { name: 'Uncategorized Activities' }).click();
	const rows = page.getByTestId('uncategorized-table').locator('tbody tr');
	await rows.filter({ hasText: 'SeedYesterday' }).waitFor();
	return { page, rows };
}

describe('uncategorized dialog', () => {
	it('shows the date in the Time column wherever the day changes', async () => {
		const { page, rows } = await openDialog();
		const times = await rows.evaluateAll((trs) => trs.map((tr) => tr.querySelector('td')?.textContent?.trim() ?? ''));
		const days = await rows.evaluateAll((trs) => trs.map((tr) => (tr.textContent?.includes('SeedYesterday') ? 3 : 4)));
		times.forEach((time, i) => {
			const dated = /^Mar \d, 2024, /.test(time);
			const dayChanged = i === 0 || days[i] !== days[i - 1];
			assert.equal(dated, dayChanged, `row ${i}: "${time}"`);
			if (dated) assert.ok(time.startsWith(`Mar ${days[i]}, 2024`), time);
		});
		assert.ok(days.includes(3) && days.includes(4));
		await page.close();
	});

	it('offers nothing to categorize for an idle span, and says why', async () => {
		const { page, rows } = await openDialog();
		const idle = rows.filter({ hasText: 'Idle' });
		assert.equal(await idle.count(), 1);
		await idle.getByText('No program or link to categorize').waitFor();
		assert.equal(await idle.getByRole('button', { name: 'Categorize' }).count(), 0);
		assert.equal(await rows.filter({ hasText: 'SeedShell' }).getByRole('button', { name: 'Categorize' }).count(), 1);
		await page.close();
	});

	it("keeps the popover's productivity choice when the chosen option is clicked again", async () => {
		const { page, rows } = await openDialog();
		await rows.filter({ hasText: 'SeedShell' }).getByRole('button', { name: 'Categorize' }).click();
		const popover = page.locator('[data-slot=toggle-group]');
		const pressed = () => popover.locator('[aria-checked=true]').allTextContents();
		assert.deepEqual(await pressed(), ['Neutral']);
		for (const [name, expected] of [['Neutral', 'Neutral'], ['Productive', 'Productive'], ['Productive', 'Productive']]) {
			await popover.getByRole('radio', { name, exact: true }).click();
			assert.deepEqual((await pressed()).map((t) => t.trim()), [expected], `after clicking ${name}`);
		}
		await page.keyboard.press('Escape');
		await page.close();
	});

	it('shows the keyword box\'s placeholder, keeps every control inside the popover, and says what a Save misses', async () => {
		const { page, rows } = await openDialog();
		await rows.filter({ hasText: 'SeedShell' }).getByRole('button', { name: 'Categorize' }).click();
		const popover = page.locator('[data-slot=popover-content]').filter({ has: page.getByRole('button', { name: 'Save', exact: true }) });
		const keyword = popover.getByRole('combobox', { name: 'Keyword' });
		assert.equal((await keyword.textContent()).trim(), 'Select keyword');

		// Every control lies within the popover's padding box.
		const inside = await popover.evaluate((box) => {
			const outer = box.getBoundingClientRect();
			const pad = parseFloat(getComputedStyle(box).paddingRight);
			return [...box.querySelectorAll('button, [role=combobox], [role=radio], [role=switch]')]
				.map((el) => ({ name: (el.getAttribute('aria-label') || el.textContent || '').trim(), box: el.getBoundingClientRect() }))
				.filter(({ box: b }) => b.left < outer.left + pad - 0.5 || b.right > outer.right - pad + 0.5)
				.map(({ name, box: b }) => `${name}: ${Math.round(b.left)}..${Math.round(b.right)} in ${Math.round(outer.left)}..${Math.round(outer.right)}`);
		});
		assert.deepEqual(inside, []);

		// Save with nothing chosen names both fields and marks them; choosing a category leaves the keyword.
		const saves = [];
		page.on('request', (r) => r.url().includes('/ipc/insert_category_keyword') && saves.push(r));
		await popover.getByRole('button', { name: 'Save', exact: true }).click();
		await popover.getByText('Choose a category and choose a keyword.').waitFor();
		const picker = popover.getByRole('combobox').filter({ hasText: 'Select a category...' });
		assert.equal(await picker.getAttribute('aria-invalid'), 'true');
		assert.equal(await keyword.getAttribute('aria-invalid'), 'true');
		await picker.click();
		await page.getByRole('option', { name: 'Seed Work' }).click();
		await popover.getByText('Choose a keyword.', { exact: true }).waitFor();
		assert.equal(await popover.getByRole('combobox').filter({ hasText: 'Seed Work' }).getAttribute('aria-invalid'), null);
		assert.equal(saves.length, 0, 'nothing is sent while a field is missing');
		await page.keyboard.press('Escape');
		await page.close();
	});

	it('shows the error toast when a link cannot be opened', async () => {
		const { page, rows } = await openDialog();
		const refusal = 'Launcher "xdg-open" "https://www.example.org/article/1" failed with exit status: 4';
		await page.route(
			(u) => u.pathname === '/ipc/open_url',
			(route) => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(refusal) })
		);
		await rows.filter({ hasText: 'example.org' }).getByRole('button', { name: 'www.example.org/article/1' }).click();
		const toast = toastWith(page, 'Could not open the link.');
		await toast.getByText(refusal).waitFor();
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
