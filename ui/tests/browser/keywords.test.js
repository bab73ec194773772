// The keyword pages against the headless front-end on the seeded day: the local search, the
// switches read back after a reload, text edits saved one at a time and never empty, and the
// add-keyword dialog opening the new keyword's page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { settled } from './browser.js';
import { eventually, screenshot, session, toastWith } from './pages.js';

let s;
before(async () => (s = await session()));
after(async () => s?.close());

const sql = (query) => s.backend.sql(query);
const stored = (id) =>
	sql(`SELECT keyword, check_in_title, check_in_url, check_in_executable_name, is_productive, is_disabled FROM keywords WHERE id = ${id}`)[0];

describe('keyword pages', () => {
	it('narrows the list locally; a query is literal text', async () => {
		const page = await s.open('/keywords', 'text=seedchat');
		let requests = 0;
		page.on('request', (request) => request.url().includes('/ipc/select_keywords') && requests++);
		const shown = async () => (await page.getByTestId('keyword-grid').locator('a').allTextContents()).map((t) => t.trim()).sort();
		const containing = (query) =>
			sql(`SELECT keyword FROM keywords WHERE instr(lower(keyword), lower('${query.replaceAll("'", "''")}')) > 0`)
				.map((row) => row.keyword)
				.sort();
		for (const query of ['SEEDVID', '(', 'c++']) {
			await page.getByPlaceholder('Search').fill(query);
			const expected = containing(query);
			await page.waitForFunction((n) => document.querySelectorAll('[data-testid=keyword-grid] a').length === n, expected.length);
			assert.deepEqual(await shown(), expected, query);
		}
		assert.deepEqual(containing('SEEDVID'), ['seedvideo']);
		assert.equal(requests, 0);
		await page.getByPlaceholder('Search').fill('');
		await screenshot(page, 'keywords');
		await page.close();
	});

	it('saves each switch as the whole row and reads them back after a reload', async () => {
		const page = await s.open('/keywords/9002', 'text=Seed Chat');
		const updates = [];
		page.on('request', (request) => request.url().includes('/ipc/update_keywords') && updates.push(request.postDataJSON()));
		await settled(page);
		assert.equal(updates.length, 0, 'opening the page saves nothing');

		await page.getByText('Check in Title').click();
		assert.ok(await eventually(() => stored(9002).check_in_title === 0));
		assert.deepEqual(updates[0].keywords, [
			{ id: 9002, keyword: 'seedchat', checkInTitle: false, checkInUrl: true, checkInExecutableName: true, isProductive: null, isDisabled: false }
		]);
		await page.getByRole('radio', { name: 'Unproductive' }).click();
		await page.getByRole('switch', { name: 'Enabled' }).click();
		assert.ok(await eventually(() => stored(9002).is_disabled === 1 && stored(9002).is_productive === 0));
		await page.getByTestId('status-badge').getByText('Disabled').waitFor();

		await page.reload();
		await page.getByTestId('status-badge').getByText('Disabled').waitFor();
		const checked = (name) => page.getByRole('switch', { name }).getAttribute('aria-checked');
		assert.equal(await page.getByRole('switch', { name: 'Check in Title' }).getAttribute('data-state'), 'unchecked');
		assert.equal(await page.getByRole('switch', { name: 'Check in Browser URL' }).getAttribute('data-state'), 'checked');
		assert.equal(await checked('Enabled'), 'false');
		assert.equal(await page.getByRole('radio', { name: 'Unproductive' }).getAttribute('aria-checked'), 'true');
		await screenshot(page, 'keyword');
		await page.close();
	});

	it('saves typed text one at a time, ends on the latest, never stores an empty one, and shows the stored text after a refused save', async () => {
		const page = await s.open('/keywords/9002', 'text=Seed Chat');
		await page.getByRole('button', { name: 'Edit keyword' }).click();
		const field = page.getByLabel('Keyword', { exact: true });
		await field.fill('');
		await field.pressSequentially('chatter', { delay: 10 });
		assert.ok(await eventually(() => stored(9002).keyword === 'chatter'));
		await field.fill('');
		await settled(page);
		assert.equal(stored(9002).keyword, 'chatter');
		await page.getByRole('button', { name: 'Done' }).click();
		await page.getByTestId('keyword-name').getByText('chatter').waitFor();

		// A name that another keyword has: the save fails and the stored text comes back.
		await page.getByRole('button', { name: 'Edit keyword' }).click();
		await field.fill('seedwork');
		const toast = toastWith(page, 'Could not save the keyword.');
		await toast.getByText('A keyword "seedwork" exists already; the keyword keeps its stored text.').waitFor();
		assert.doesNotMatch(await toast.textContent(), /UNIQUE|constraint/);
		await page.waitForFunction(() => document.querySelector('input[aria-label=Keyword]')?.value === 'chatter');
		assert.equal(stored(9002).keyword, 'chatter');
		await page.close();
	});

	it('removes a category from the keyword at once', async () => {
		const page = await s.open('/keywords/9001', 'text=Seed Video');
		const card = page.getByTestId('link-card').filter({ hasText: 'Seed Video' });
		await card.hover();
		await card.getByRole('button', { name: 'Remove Category' }).click();
		await page.getByText('No Categories Found').waitFor();
		assert.equal(sql('SELECT * FROM category_keywords WHERE keyword_id = 9001').length, 0);
		await page.close();
	});

	it('adds a keyword in a picked category and opens its page', async () => {
		const page = await s.open('/keywords', 'text=seedwork');
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByRole('combobox').click();
		await page.getByRole('option', { name: 'Seed Work' }).click();
		await dialog.getByPlaceholder('Keyword').fill('quarterly');
		await dialog.getByRole('button', { name: 'Save changes' }).click();
		await page.waitForURL(/\/keywords\/\d+$/);
		const id = Number(page.url().split('/').pop());
		await page.getByTestId('keyword-name').getByText('quarterly').waitFor();
		await page.getByTestId('keyword-categories').getByText('Seed Work').waitFor();
		assert.equal(stored(id).keyword, 'quarterly');

		// The same text in another category links the stored keyword there too.
		await page.goto(new URL('/keywords', s.backend.url).href);
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		await dialog.getByRole('combobox').click();
		await page.getByRole('option', { name: 'Seed Chat' }).click();
		await dialog.getByPlaceholder('Keyword').fill('quarterly');
		await dialog.getByRole('button', { name: 'Save changes' }).click();
		await page.waitForURL(new RegExp(`/keywords/${id}$`));
		await page.getByTestId('keyword-categories').getByText('Seed Chat').waitFor();
		await page.getByTestId('keyword-categories').getByText('Seed Work').waitFor();
		await page.close();
	});

	it('shows the stored productivity whatever is clicked, on the page and in the add-keyword dialog', async () => {
		const page = await s.open('/keywords/9000', 'text=Seed Work');
		const updates = [];
		page.on('request', (request) => request.url().includes('/ipc/update_keywords') && updates.push(request.postDataJSON()));
		const group = page.locator('[data-slot=toggle-group]').first();
		const shown = async (scope) => {
			const on = [];
			for (const name of ['Productive', 'Neutral', 'Unproductive'])
				if ((await scope.getByRole('radio', { name, exact: true }).getAttribute('aria-checked')) === 'true') on.push(name);
			return on;
		};
		assert.deepEqual(await shown(group), ['Productive']);
		await group.getByRole('radio', { name: 'Productive', exact: true }).click();
		await settled(page);
		assert.deepEqual(await shown(group), ['Productive'], 'clicking the chosen one keeps it on screen');
		assert.equal(updates.length, 0, 'and saves nothing');
		assert.equal(stored(9000).is_productive, 1);
		await group.getByRole('radio', { name: 'Neutral', exact: true }).click();
		assert.ok(await eventually(() => stored(9000).is_productive === null));
		await group.getByRole('radio', { name: 'Neutral', exact: true }).click();
		assert.deepEqual(await shown(group), ['Neutral']);
		await group.getByRole('radio', { name: 'Productive', exact: true }).click();
		assert.ok(await eventually(() => stored(9000).is_productive === 1));

		await page.goto(new URL('/keywords', s.backend.url).href);
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		const dialog = page.getByRole('dialog');
		assert.deepEqual(await shown(dialog), ['Neutral']);
		for (const [name, expected] of [['Neutral', 'Neutral'], ['Unproductive', 'Unproductive'], ['Unproductive', 'Unproductive']]) {
			await dialog.getByRole('radio', { name, exact: true }).click();
			assert.deepEqual(await shown(dialog), [expected], `after clicking ${name}`);
		}
		await page.close();
	});

	it('reads the chart and the total again after deleting the keyword\'s activities', async () => {
		const page = await s.open('/keywords/9000', 'text=Seed Work');
		await page.getByTestId('total-badge').getByText('2h 5m').waitFor();
		let reports = 0;
		page.on('request', (request) => request.url().includes('/ipc/select_keyword_reports') && reports++);
		await page.getByRole('button', { name: 'Delete Activites' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
		await page.getByTestId('total-badge').getByText('0s').waitFor();
		assert.equal(reports, 8, 'each day of the range is asked again');
		await page.getByTestId('activity-table').getByText('Insufficient Data').waitFor();
		assert.deepEqual(sql('SELECT * FROM daily_keyword_reports WHERE keyword_id = 9000'), []);
		await page.close();
	});

	it('says "No results" when the search leaves no keyword', async () => {
		const page = await s.open('/keywords', 'text=seedwork');
		await page.getByPlaceholder('Search').fill('no keyword has this');
		await page.getByTestId('no-results').getByText('No results').waitFor();
		await page.getByPlaceholder('Search').fill('seed');
		await page.getByTestId('no-results').waitFor({ state: 'detached' });
		await page.close();
	});

	it('in Add Keyword: says what a Save misses, reaches the picker before Close by Tab, and rings the focused Close', async () => {
		const page = await s.open('/keywords', 'text=seedwork');
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		const dialog = page.getByRole('dialog');
		const saves = [];
		page.on('request', (r) => r.url().includes('/ipc/insert_category_keyword') && saves.push(r));
		await dialog.getByRole('button', { name: 'Save changes' }).click();
		await dialog.getByText('Choose a category and enter a keyword.').waitFor();
		assert.equal(await dialog.getByRole('combobox').getAttribute('aria-invalid'), 'true');
		assert.equal(await dialog.getByPlaceholder('Keyword').getAttribute('aria-invalid'), 'true');
		await dialog.getByPlaceholder('Keyword').fill('   ');
		await dialog.getByText('Choose a category and enter a keyword.').waitFor();
		await dialog.getByPlaceholder('Keyword').fill('seed planning');
		await dialog.getByText('Choose a category.', { exact: true }).waitFor();
		assert.equal(await dialog.getByPlaceholder('Keyword').getAttribute('aria-invalid'), null);
		assert.equal(saves.length, 0, 'nothing is sent while a field is missing');

		// Tab order: the picker first, Close last, and round again.
		const order = [];
		await dialog.getByRole('combobox').focus();
		for (let i = 0; i < 14; i++) {
			order.push(await page.evaluate(() => (document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent || '').trim()));
			await page.keyboard.press('Tab');
		}
		const picker = order.indexOf('Select a category...');
		const close = order.indexOf('Close');
		assert.ok(picker === 0 && close > order.indexOf('Save changes'), `Tab order: ${order.join(' | ')}`);
		assert.equal(order[close + 1], 'Select a category...', 'after Close the focus goes round to the picker');
		// Close, reached from the keyboard, shows a focus ring.
		await dialog.getByRole('combobox').focus();
		await page.keyboard.press('Shift+Tab');
		const focused = await page.evaluate(() => {
			const el = document.activeElement;
			const style = getComputedStyle(el);
			return { name: el.textContent.trim(), ring: style.boxShadow !== 'none' || style.outlineStyle !== 'none' };
		});
		assert.deepEqual(focused, { name: 'Close', ring: true });
		await page.keyboard.press('Escape');
		await dialog.waitFor({ state: 'detached' });
		await page.close();
	});

	it('says when a keyword\'s activities were deleted', async () => {
		const page = await s.open('/keywords/9001', 'keyword-name');
		await page.getByRole('button', { name: 'Delete Activites' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
		await toastWith(page, 'Activities deleted.').getByText('Past activities no longer count for "seedvideo"; the keyword stays.').waitFor();
		await page.close();
	});

	it('shows "not found" with a way back for ids that name nothing', async () => {
		for (const [path, heading, back, list] of [
			['/keywords/99999', 'Keyword not found', 'Back to Keywords', '/keywords'],
			['/keywords/abc', 'Keyword not found', 'Back to Keywords', '/keywords'],
			['/categories/99999', 'Category not found', 'Back to Categories', '/categories']
		]) {
			const page = await s.open(path, 'not-found');
			await page.getByRole('heading', { name: heading }).waitFor();
			assert.equal(await page.getByText('Uncategorized').count(), 0, path);
			await page.getByRole('link', { name: back }).click();
			await page.waitForURL(new URL(list, s.backend.url).href);
			await page.close();
		}
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
