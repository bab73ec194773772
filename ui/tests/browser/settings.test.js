// The settings page against the headless front-end: its switches change ".settings" and the XDG
// autostart entry (in the run's own XDG_CONFIG_HOME), and the database goes out and comes back
// through the file dialogs, which answer from OSTREL_DIALOG_ANSWER.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { eventually, screenshot, session, toastWith } from './pages.js';

let s;
before(async () => (s = await session({ env: (dataDir) => ({ OSTREL_DIALOG_ANSWER: join(dataDir, 'backup.sqlite3') }) })));
after(async () => s?.close());

const sql = (query) => s.backend.sql(query);
const autostartDir = () => join(s.backend.dataDir, 'config', 'autostart');
const autostartEntries = () => (existsSync(autostartDir()) ? readdirSync(autostartDir()).filter((f) => f.endsWith('.desktop')) : []);

describe('settings', () => {
	it('shows the version, with collection and launch at login off at first', async () => {
		const page = await s.open('/settings', 'version');
		await page.waitForFunction(() => /Ostrel Version \S+/.test(document.querySelector('[data-testid=version]')?.textContent ?? ''));
		assert.equal(await page.getByRole('switch', { name: 'Data Collection' }).getAttribute('data-state'), 'unchecked');
		assert.equal(await page.getByRole('switch', { name: 'Launch on Startup' }).getAttribute('data-state'), 'unchecked');
		await screenshot(page, 'settings');
		await page.close();
	});

	it('stores the data-collection switch in ".settings"', async () => {
		const page = await s.open('/settings', 'version');
		const toggle = page.getByRole('switch', { name: 'Data Collection' });
		await toggle.click();
		assert.ok(await eventually(async () => (await s.backend.settings()).is_data_collection_enabled === true));
		await page.reload();
		await page.waitForFunction(() => document.querySelector('[aria-label="Data Collection"]')?.dataset.state === 'checked');
		await toggle.click();
		assert.ok(await eventually(async () => (await s.backend.settings()).is_data_collection_enabled === false));
		await page.close();
	});

	it('registers and removes the start at login', async () => {
		const page = await s.open('/settings', 'version');
		const toggle = page.getByRole('switch', { name: 'Launch on Startup' });
		await toggle.click();
		assert.ok(await eventually(() => autostartEntries().length === 1), 'an autostart entry is written');
		const entry = readFileSync(join(autostartDir(), autostartEntries()[0]), 'utf8');
		assert.match(entry, /^Exec=/m);
		await page.reload();
		await page.waitForFunction(() => document.querySelector('[aria-label="Launch on Startup"]')?.dataset.state === 'checked');
		await toggle.click();
		assert.ok(await eventually(() => autostartEntries().length === 0), 'the entry is removed');
		await page.close();
	});

	it('exports the database, deletes all data, and imports it back', async () => {
		const before = sql('SELECT COUNT(*) AS n FROM triggers')[0].n;
		assert.ok(before > 0);
		const page = await s.open('/settings', 'version');
		await page.getByRole('button', { name: 'Export', exact: true }).first().click();
		await toastWith(page, 'Database Exported Successfully!').waitFor();
		assert.ok(existsSync(join(s.backend.dataDir, 'backup.sqlite3')));

		await page.getByTestId('delete-data').getByRole('button', { name: 'Delete' }).click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
		await toastWith(page, 'All data deleted.').waitFor();
		assert.ok(await eventually(() => sql('SELECT COUNT(*) AS n FROM triggers')[0].n === 0), 'all data is deleted');

		await page.getByRole('button', { name: 'Import' }).click();
		await toastWith(page, 'Database Imported Successfully!').waitFor();
		assert.equal(sql('SELECT COUNT(*) AS n FROM triggers')[0].n, before);
		await page.close();
	});

	it('names the reason when an import is refused', async () => {
		const before = sql('SELECT COUNT(*) AS n FROM triggers')[0].n;
		// The file the dialog answers with is not a database.
		writeFileSync(join(s.backend.dataDir, 'backup.sqlite3'), 'these are notes, not a database\n'.repeat(200));
		const page = await s.open('/settings', 'version');
		const answered = page.waitForResponse((r) => r.url().includes('/ipc/import_database'));
		await page.getByRole('button', { name: 'Import' }).click();
		const reason = await (await answered).json();
		assert.equal(typeof reason, 'string');
		const toast = toastWith(page, 'Something went wrong!');
		await toast.getByText(reason).waitFor();
		assert.equal(sql('SELECT COUNT(*) AS n FROM triggers')[0].n, before, 'nothing was imported');
		await page.close();
	});

	it('says in words that a check for updates the user asked for failed', async () => {
		const page = await s.open('/settings', 'version');
		await page.getByRole('button', { name: 'Check for Updates' }).click();
		const toast = toastWith(page, 'Could not check for updates.');
		await toast.getByText(/update manifest/).waitFor();
		await page.getByRole('button', { name: 'Check for Updates' }).waitFor();
		assert.equal(await page.getByRole('button', { name: 'Check for Updates' }).isEnabled(), true);
		await page.close();
	});

	it('re-matches past data, the button busy while it runs', async () => {
		const page = await s.open('/settings', 'version');
		const done = page.waitForResponse((r) => r.url().includes('/ipc/match_past_triggers'));
		await page.getByRole('button', { name: 'Rematch' }).click();
		assert.equal((await done).status(), 200);
		await toastWith(page, 'Rematch finished.').waitFor();
		await page.waitForFunction(() => ![...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Rematch')?.disabled);
		await page.close();
	});

	it('keeps Rematch disabled across pages while a re-match runs, and says when it has ended', async () => {
		const page = await s.open('/settings', 'version');
		// The core's answer is held back until released, so the re-match runs as long as the test needs.
		let release;
		const held = new Promise((resolve) => (release = resolve));
		await page.route(
			(url) => url.pathname === '/ipc/match_past_triggers',
			async (route) => {
				const answer = await route.fetch();
				await held;
				await route.fulfill({ response: answer });
			}
		);
		const button = () => page.getByRole('button', { name: /^Rematch/ });
		await button().click();
		await toastWith(page, 'Rematching past data…').waitFor();
		await page.getByRole('link', { name: 'Reports' }).click();
		await page.waitForURL(/\/reports/);
		await toastWith(page, 'Rematching past data…').waitFor();
		await page.getByRole('link', { name: 'Settings' }).click();
		await page.waitForURL(/\/settings/);
		assert.equal(await button().isDisabled(), true, 'disabled again after coming back');
		release();
		await toastWith(page, 'Rematch finished.').waitFor();
		await page.waitForFunction(() => ![...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Rematch')?.disabled);
		await page.close();
	});

	it('shows an error and the stored state when a switch cannot be changed or re-matching fails', async () => {
		const page = await s.open('/settings', 'version');
		const refuse = (command) =>
			page.route(
				(url) => url.pathname === `/ipc/${command}`,
				(route) => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('database is locked') })
			);
		await refuse('set_is_data_collection_enabled');
		await refuse('match_past_triggers');
		const toggle = page.getByRole('switch', { name: 'Data Collection' });
		await toggle.click();
		await toastWith(page, 'Could not change Data Collection.').waitFor();
		await page.waitForFunction(() => document.querySelector('[aria-label="Data Collection"]')?.dataset.state === 'unchecked');
		assert.notEqual((await s.backend.settings()).is_data_collection_enabled, true);

		await page.getByRole('button', { name: 'Rematch' }).click();
		await toastWith(page, 'Rematching failed.').waitFor();
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
