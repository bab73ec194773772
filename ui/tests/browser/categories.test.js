// The category pages against the headless front-end on the seeded day: the list and its search,
// adding a category and landing on it, renaming it, adding a keyword from the dialog with re-match,
// and the "Uncategorized" page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { settled } from './browser.js';
import { eventually, screenshot, session, toastWith } from './pages.js';

let s;
before(async () => (s = await session()));
after(async () => s?.close());

const sql = (query) => s.backend.sql(query);
const gridNames = (page) => page.getByTestId('category-grid').locator('a').allTextContents();

describe('category pages', () => {
	it('lists the categories and lets the core filter them as the search is typed', async () => {
		const page = await s.open('/categories', 'text=Seed Chat');
		const all = (await gridNames(page)).map((t) => t.trim());
		for (const name of ['Seed Work', 'Seed Video', 'Seed Chat']) assert.ok(all.includes(name), name);
		await page.getByPlaceholder('Search').fill('video');
		await page.waitForFunction(() => document.querySelectorAll('[data-testid=category-grid] a').length === 1);
		assert.deepEqual((await gridNames(page)).map((t) => t.trim()), ['Seed Video']);
		await page.getByPlaceholder('Search').fill('');
		await page.waitForFunction((n) => document.querySelectorAll('[data-testid=category-grid] a').length === n, all.length);
		await screenshot(page, 'categories');
		await page.close();
	});

	it('adds a category and lands on it; a name that exists shows "Already exists"', async () => {
		const page = await s.open('/categories', 'text=Seed Chat');
		await page.getByRole('button', { name: 'Add Category' }).click();
		await page.getByPlaceholder('Name').fill('Seed Work');
		await page.getByRole('button', { name: 'Save changes' }).click();
		await page.getByText('Already exists').waitFor();
		assert.match(page.url(), /\/categories$/);

		await page.getByPlaceholder('Name').fill('Seed Writing');
		await page.getByRole('button', { name: 'Save changes' }).click();
		await page.waitForURL(/\/categories\/\d+$/);
		const id = Number(page.url().split('/').pop());
		assert.deepEqual(sql(`SELECT name FROM categories WHERE id = ${id}`), [{ name: 'Seed Writing' }]);
		await page.getByTestId('category-name').getByText('Seed Writing').waitFor();
		await page.getByText('No Keywords Found').waitFor();
		await page.close();
	});

	it('says what is wrong with an empty name or one of only spaces, and "No results" for a search that finds none', async () => {
		const page = await s.open('/categories', 'text=Seed Chat');
		const inserts = [];
		page.on('request', (r) => r.url().includes('/ipc/insert_category') && inserts.push(r));
		await page.getByRole('button', { name: 'Add Category' }).click();
		const field = page.getByPlaceholder('Name');
		for (const [text, says] of [
			['', 'Enter a name.'],
			['   ', 'A name of only spaces cannot be saved.']
		]) {
			await field.fill(text);
			await page.getByRole('button', { name: 'Save changes' }).click();
			await page.getByTestId('name-problem').getByText(says).waitFor();
			assert.equal(await field.getAttribute('aria-invalid'), 'true', JSON.stringify(text));
		}
		await field.fill('Seed');
		await page.getByTestId('name-problem').waitFor({ state: 'detached' });
		assert.equal(inserts.length, 0);
		await page.keyboard.press('Escape');

		await page.getByPlaceholder('Search').fill('no category has this');
		await page.getByTestId('no-results').getByText('No results').waitFor();
		assert.equal(await page.getByTestId('category-grid').locator('a').count(), 0);
		await page.close();
	});

	it('renames the category; a failed rename shows an error and the stored name', async () => {
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Writing'");
		const page = await s.open(`/categories/${id}`, 'text=No Keywords Found');
		await page.getByRole('button', { name: 'Rename' }).click();
		await page.getByLabel('Category name').fill('Seed Writing Desk');
		await page.getByRole('button', { name: 'Save name' }).click();
		await page.getByTestId('category-name').getByText('Seed Writing Desk').waitFor();
		assert.deepEqual(sql(`SELECT name FROM categories WHERE id = ${id}`), [{ name: 'Seed Writing Desk' }]);

		await page.getByRole('button', { name: 'Rename' }).click();
		await page.getByLabel('Category name').fill('Seed Chat');
		await page.getByRole('button', { name: 'Save name' }).click();
		const toast = toastWith(page, 'Could not rename the category.');
		await toast.getByText('A category "Seed Chat" exists already; the category keeps its name.').waitFor();
		assert.doesNotMatch(await toast.textContent(), /UNIQUE|constraint/);
		await page.getByTestId('category-name').getByText('Seed Writing Desk').waitFor();
		assert.deepEqual(sql(`SELECT name FROM categories WHERE id = ${id}`), [{ name: 'Seed Writing Desk' }]);
		await page.close();
	});

	it('adds a keyword from the dialog with re-match, and the past activity moves to it', async () => {
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Writing Desk'");
		assert.equal(sql("SELECT trigger_id FROM uncategorized_triggers WHERE trigger_id = 5").length, 1);
		const page = await s.open(`/categories/${id}`, 'text=No Keywords Found');
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		const dialog = page.getByRole('dialog');
		// The category is preset: no picker.
		assert.equal(await dialog.getByRole('combobox').count(), 0);
		await dialog.getByPlaceholder('Keyword').fill('session in');
		await dialog.getByRole('radio', { name: 'Productive', exact: true }).click();
		await dialog.getByText('Check in Title').click();
		await dialog.getByText('Rematch Past Data').click();
		await dialog.getByRole('button', { name: 'Save changes' }).click();
		await dialog.waitFor({ state: 'detached' });

		await page.getByTestId('category-keywords').getByText('session in').waitFor();
		await page.getByTestId('activity-table').getByText('session in project').waitFor();
		const [keyword] = sql("SELECT id, check_in_title, check_in_url, is_productive, submitted FROM keywords WHERE keyword = 'session in'");
		assert.deepEqual({ ...keyword, id: undefined }, { id: undefined, check_in_title: 1, check_in_url: 0, is_productive: 1, submitted: 1 });
		assert.deepEqual(sql(`SELECT trigger_id FROM trigger_keywords WHERE keyword_id = ${keyword.id}`), [{ trigger_id: 5 }]);
		assert.equal(sql('SELECT trigger_id FROM uncategorized_triggers WHERE trigger_id = 5').length, 0);
		await screenshot(page, 'category');

		// Removing it drops the card at once and the link in the store.
		const card = page.getByTestId('link-card').filter({ hasText: 'session in' });
		await card.hover();
		await card.getByRole('button', { name: 'Remove Keyword' }).click();
		await page.getByText('No Keywords Found').waitFor();
		assert.equal(sql(`SELECT * FROM category_keywords WHERE keyword_id = ${keyword.id}`).length, 0);
		await page.close();
	});

	it('applies the productivity chosen when the dialog links a keyword that exists already', async () => {
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Writing Desk'");
		// "seedchat" is neutral and looked for everywhere.
		const page = await s.open(`/categories/${id}`, 'category-keywords');
		await page.getByRole('button', { name: 'Add Keyword' }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByPlaceholder('Keyword').fill('seedchat');
		await dialog.getByTestId('existing-keyword').waitFor();
		// The dialog shows the stored keyword's settings, and the user changes them.
		assert.equal(await dialog.getByRole('switch', { name: 'Check in Title' }).getAttribute('data-state'), 'checked');
		await dialog.getByRole('radio', { name: 'Unproductive', exact: true }).click();
		await dialog.getByText('Check in Browser URL').click();
		await dialog.getByRole('button', { name: 'Save changes' }).click();
		await dialog.waitFor({ state: 'detached' });
		await page.getByTestId('category-keywords').getByText('seedchat').waitFor();
		assert.ok(await eventually(() => sql('SELECT is_productive FROM keywords WHERE id = 9002')[0].is_productive === 0));
		assert.deepEqual(sql('SELECT check_in_title, check_in_url, check_in_executable_name FROM keywords WHERE id = 9002'), [
			{ check_in_title: 1, check_in_url: 0, check_in_executable_name: 1 }
		]);
		assert.equal(sql(`SELECT * FROM category_keywords WHERE category_id = ${id} AND keyword_id = 9002`).length, 1);
		await page.close();
	});

	it('keeps the name of a card in view while its buttons show', async () => {
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Writing Desk'");
		const page = await s.open(`/categories/${id}`, 'category-keywords');
		const card = page.getByTestId('link-card').first();
		await card.hover();
		const remove = card.getByRole('button', { name: 'Remove Keyword' });
		await remove.waitFor();
		// Once the panel has slid in (its top at the card's top), and the name has made room.
		const boxes = () => Promise.all([card.boundingBox(), card.locator('[data-card-name]').boundingBox(), card.locator('[data-card-panel]').boundingBox()]);
		await eventually(async () => {
			const [c, n, p] = await boxes();
			return Math.abs(p.y - c.y) < 1 && n.x + n.width <= p.x + 0.5;
		});
		const [, name, panel] = await boxes();
		assert.ok(name.width > 0, 'the name is shown');
		assert.ok(name.x + name.width <= panel.x + 0.5, `the name ends at ${name.x + name.width}, the buttons begin at ${panel.x}`);
		await page.close();
	});

	it('shows the "null" page as Uncategorized without asking for anything', async () => {
		const page = await s.open('/categories/null', 'category-name');
		const calls = [];
		page.on('request', (request) => request.url().includes('/ipc/select_category') && calls.push(request.url()));
		await page.reload();
		await page.getByTestId('category-name').getByText('Uncategorized').waitFor();
		await settled(page);
		assert.deepEqual(calls, []);
		assert.equal((await page.getByTestId('total-badge').textContent()).trim(), '0s');
		assert.equal(await page.getByTestId('category-keywords').count(), 0);
		await page.close();
	});

	it('deletes a category after confirmation and goes back', async () => {
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Writing Desk'");
		const page = await s.open('/categories', 'text=Writing Desk');
		await page.getByRole('link', { name: 'Seed Writing Desk' }).click();
		await page.getByTestId('category-keywords').waitFor();
		await page.getByRole('button', { name: 'Delete' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
		await page.waitForURL(/\/categories$/);
		assert.ok(await eventually(() => sql(`SELECT id FROM categories WHERE id = ${id}`).length === 0));
		await page.close();
	});

	it('goes to the category list after deleting a category opened directly in a new tab', async () => {
		const [{ id }] = sql("INSERT INTO categories (name) VALUES ('Seed Short-lived') RETURNING id");
		const page = await s.open(`/categories/${id}`, 'category-keywords');
		assert.equal(await page.evaluate(() => history.length), 2, 'the tab holds its blank start and this page');
		await page.getByRole('button', { name: 'Delete' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
		await page.waitForURL(/\/categories$/);
		await page.getByTestId('category-grid').getByText('Seed Work').waitFor();
		assert.ok(await eventually(() => sql(`SELECT id FROM categories WHERE id = ${id}`).length === 0));
		await page.close();
	});

	it('draws the cards of a long keyword list that are in view, and every card as it is scrolled or tabbed to', async () => {
		const keywords = Array.from({ length: 45 }, (_, i) => `many-${String(i).padStart(2, '0')}`);
		sql(
			"INSERT INTO categories (name) VALUES ('Seed Many');" +
				keywords
					.map(
						(k) =>
							`INSERT INTO keywords (keyword, check_in_title, check_in_url, check_in_executable_name, is_disabled, is_productive, submitted) VALUES ('${k}', 1, 0, 0, 0, NULL, 1);` +
							`INSERT INTO category_keywords (category_id, keyword_id) SELECT c.id, k.id FROM categories c, keywords k WHERE c.name = 'Seed Many' AND k.keyword = '${k}';`
					)
					.join('')
		);
		const [{ id }] = sql("SELECT id FROM categories WHERE name = 'Seed Many'");
		const page = await s.open(`/categories/${id}`, 'text=many-00');
		const box = page.getByTestId('category-keywords');
		const names = () => box.locator('[data-card-name]').allTextContents();
		// The box shows three or four rows of three: a few rows more are drawn, not all fifteen.
		const first = await names();
		assert.ok(first.length >= 9 && first.length <= 30, `${first.length} of 45 cards drawn`);
		assert.deepEqual(first, keywords.slice(0, first.length));
		// The list keeps its whole height: scrolled to its end, it shows the last cards in their places.
		await box.evaluate((b) => b.scrollTo(0, b.scrollHeight));
		await page.getByText('many-44').waitFor();
		const last = await page.getByTestId('link-card').filter({ hasText: 'many-44' }).boundingBox();
		const bottom = await box.boundingBox();
		assert.ok(last.y + last.height <= bottom.y + bottom.height && last.y + last.height > bottom.y + bottom.height - 40, 'the last card at the foot of the box');
		const third = await page.getByTestId('link-card').filter({ hasText: 'many-42' }).boundingBox();
		assert.equal(Math.round(third.y), Math.round(last.y), 'the last row holds many-42 to many-44');
		// Half-way, the cards there are drawn.
		await box.evaluate((b) => b.scrollTo(0, (b.scrollHeight - b.clientHeight) / 2));
		await page.getByText('many-21').waitFor();
		await box.evaluate((b) => b.scrollTo(0, 0));
		await page.getByText('many-00').waitFor();
		// Tab walks through every card in order (its link, then its button), the ones not drawn at first included.
		await page.getByTestId('link-card').first().getByRole('link').focus();
		const focusedCard = () => page.evaluate(() => document.activeElement?.closest('[data-testid=link-card]')?.querySelector('[data-card-name]')?.textContent ?? null);
		const walked = [await focusedCard()];
		for (let i = 1; i < 90; ++i) {
			await page.keyboard.press('Tab');
			if (i % 2 === 0) walked.push(await focusedCard());
		}
		assert.deepEqual(walked, keywords);
		await page.getByPlaceholder('Search Keyword').fill('many-44');
		await page.waitForFunction(() => document.querySelectorAll('[data-testid=link-card]').length === 1);
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
