// Screenshots of every page and dialog, in the light and the dark theme, at the window's minimum
// size (1150x886) and at 1920x1080, against the headless front-end on the seeded day. They are
// kept under test-results/screens/ for a person to look through; each shot also checks that what
// it shows is there and that the page does not scroll sideways.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { ARTIFACTS, session } from './pages.js';

const SCREENS = `${ARTIFACTS}screens/`;
mkdirSync(SCREENS, { recursive: true });
const SIZES = [
	{ width: 1150, height: 886 },
	{ width: 1920, height: 1080 }
];

let s;
before(async () => (s = await session()));
after(async () => s?.close());

const url = (path) => new URL(path, s.backend.url).href;

/** Opens a page that stands in the way of tracking as it is without a display. */
async function windowTracking(page) {
	await page.route(
		(u) => u.pathname === '/ipc/check_accessibility_permission',
		(route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"trusted":false,"missing":"display","wayland":false}' })
	);
	await page.goto(url('/macos/accessibility'));
	await page.getByTestId('permission-missing').waitFor();
}

// Each shot: where to go, what to open there, and what must show before the picture is taken.
const SHOTS = [
	['dashboard', '/', null, 'productivity-card'],
	['dashboard-day-picker', '/', (p) => p.getByRole('button', { name: 'March 4, 2024' }).click(), '[data-slot=calendar]'],
	['dashboard-add-keyword', '/', (p) => p.getByRole('button', { name: 'Add Keyword' }).click(), 'text=Add a new keyword'],
	[
		'dashboard-category-picker',
		'/',
		async (p) => {
			await p.getByRole('button', { name: 'Add Keyword' }).click();
			await p.getByRole('dialog').getByRole('combobox').click();
		},
		'text=Seed Chat'
	],
	['uncategorized', '/', (p) => p.getByRole('button', { name: 'Uncategorized Activities' }).click(), 'uncategorized-table'],
	[
		'uncategorized-categorize',
		'/',
		async (p) => {
			await p.getByRole('button', { name: 'Uncategorized Activities' }).click();
			await p.getByTestId('uncategorized-table').getByRole('button', { name: 'Categorize' }).first().click();
		},
		'text=Select keyword'
	],
	[
		'uncategorized-delete',
		'/',
		async (p) => {
			await p.getByRole('button', { name: 'Uncategorized Activities' }).click();
			await p.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
		},
		'text=permanently delete all of your uncategorized activities'
	],
	['reports', '/reports', null, 'productivity-card'],
	['reports-range-picker', '/reports', (p) => p.getByTestId('range-picker').click(), '[data-slot=range-calendar]'],
	['categories', '/categories', null, 'text=Seed Chat'],
	['categories-add', '/categories', (p) => p.getByRole('button', { name: 'Add Category' }).click(), 'text=Add a new category'],
	['category', '/categories/900', null, 'category-keywords'],
	['category-add-keyword', '/categories/900', (p) => p.getByRole('button', { name: 'Add Keyword' }).click(), 'text=Add a new keyword'],
	['category-delete', '/categories/900', (p) => p.getByRole('button', { name: 'Delete', exact: true }).click(), 'text=delete your Category'],
	['category-card', '/categories/900', (p) => p.getByTestId('link-card').first().hover(), '[data-card-panel] a'],
	['keywords', '/keywords', null, 'text=seedchat'],
	['keyword', '/keywords/9000', null, 'keyword-categories'],
	['keyword-delete', '/keywords/9000', (p) => p.getByRole('button', { name: 'Delete Activites' }).click(), 'text=and all data related to it'],
	['settings', '/settings', null, 'text=Delete Data'],
	['settings-delete', '/settings', (p) => p.getByTestId('delete-data').getByRole('button', { name: 'Delete' }).click(), 'text=ALL of your activity data'],
	['window-tracking', windowTracking, null, 'permission-missing'],
	['not-found', '/keywords/99999', null, 'not-found']
];

const shown = (page, ready) =>
	ready.startsWith('text=') ? page.getByText(ready.slice(5)).first() : ready.match(/^[\w-]+$/) ? page.getByTestId(ready).first() : page.locator(ready).first();

async function themed(page, dark) {
	await page.emulateMedia({ colorScheme: dark ? 'dark' : 'light' });
	await page.waitForFunction((on) => document.documentElement.classList.contains('dark') === on, dark);
}

describe('screenshots of every page and dialog', () => {
	for (const size of SIZES) {
		for (const dark of [false, true]) {
			const theme = dark ? 'dark' : 'light';
			it(`at ${size.width}x${size.height} in the ${theme} theme`, async () => {
				const page = await s.open('/settings', 'text=Delete Data');
				await page.setViewportSize(size);
				await themed(page, dark);
				for (const [name, where, act, ready] of SHOTS) {
					if (typeof where === 'function') await where(page);
					else await page.goto(url(where));
					await themed(page, dark);
					await page.getByTestId('app-column').waitFor();
					if (act) await act(page);
					await shown(page, ready).waitFor();
					// Transitions of dialogs and popovers end within 200 ms; the fonts are in.
					await page.evaluate(() => document.fonts.ready);
					await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
					await page.screenshot({ path: `${SCREENS}${size.width}x${size.height}-${theme}-${name}.png` });
					const sideways = await page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
					assert.equal(sideways, false, `${name} scrolls sideways`);
					await page.unrouteAll({ behavior: 'ignoreErrors' });
				}
				await page.close();
			});
		}
	}

	it('of the support dialog, light and dark, at both sizes', async () => {
		const page = await s.open('/settings', 'text=Delete Data');
		const title = page.getByText('Hey! Would you consider supporting Ostrel?');
		for (const size of SIZES) {
			for (const dark of [false, true]) {
				// Unanswered, the dialog opens at every start.
				await page.evaluate(() =>
					fetch(`/ipc/${encodeURIComponent('plugin:store|delete')}`, {
						method: 'POST',
						headers: { 'X-Ostrel-Session': localStorage.getItem('ostrel:session') ?? '' },
						body: JSON.stringify({ path: '.settings', key: 'donationPopupCompleted' })
					})
				);
				await page.setViewportSize(size);
				await page.goto(url('/'));
				await themed(page, dark);
				await title.waitFor();
				await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
				await page.screenshot({ path: `${SCREENS}${size.width}x${size.height}-${dark ? 'dark' : 'light'}-support.png` });
			}
		}
		await page.getByRole('button', { name: 'No Thanks' }).click();
		await title.waitFor({ state: 'hidden' });
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
