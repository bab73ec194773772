// Every page at the window's minimum size (1150x886) with 80-character names, against the headless
// front-end: nothing overflows the window or scrolls sideways, the header controls keep a usable
// width, and each page is kept as a screenshot in the light and the dark theme. Also: the
// dashboard's heading stays on one line at 1280 px beside the Uncategorized button, and switches
// and muted text meet the WCAG AA contrast in the light theme.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { drawn } from './browser.js';
import { screenshot, session } from './pages.js';

const long = (start) => (start + ' ' + 'and a rather long name besides '.repeat(4)).slice(0, 80);
const CATEGORY = long('Seed Work');
const KEYWORD = long('seedwork');
const TITLE = long('seedwork: quarterly plan');
const PROGRAM = long('SeedEditor').replaceAll(' ', '-');
for (const text of [CATEGORY, KEYWORD, TITLE, PROGRAM]) assert.equal(text.length, 80, text);

// Long names everywhere a page shows one: a category, a keyword, and a span's title and program.
const EXTRA = `
	UPDATE categories SET name = '${CATEGORY}' WHERE id = 900;
	UPDATE keywords SET keyword = '${KEYWORD}' WHERE id = 9000;
	UPDATE triggers SET title = '${TITLE}', executable_name = '${PROGRAM}' WHERE id IN (1, 5);`;

let s;
before(async () => (s = await session({ sql: EXTRA })));
after(async () => s?.close());

const MIN = { width: 1150, height: 886 };
const PAGES = [
	['dashboard', '/', 'productivity-card'],
	['reports', '/reports', 'text=Reports'],
	['categories', '/categories', 'text=Seed Chat'],
	['category', '/categories/900', 'category-keywords'],
	['keywords', '/keywords', 'text=seedchat'],
	['keyword', '/keywords/9000', 'keyword-categories'],
	['settings', '/settings', 'text=Delete Data'],
	['window-tracking', '/macos/accessibility', 'permission-missing']
];

/** What does not fit: sideways scrolling anywhere, and controls cut by the window or squeezed. */
function misfits() {
	const problems = [];
	const root = document.documentElement;
	if (root.scrollWidth > root.clientWidth) problems.push(`the page scrolls sideways (${root.scrollWidth} > ${root.clientWidth})`);
	const name = (el) => `${el.tagName.toLowerCase()}[${(el.getAttribute('aria-label') || el.getAttribute('placeholder') || el.textContent || '').trim().slice(0, 30)}]`;
	for (const el of document.querySelectorAll('body *')) {
		const style = getComputedStyle(el);
		if (style.display === 'none' || style.visibility === 'hidden') continue;
		if (['auto', 'scroll'].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1)
			problems.push(`${name(el)} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
	}
	const usable = [
		['input', 120],
		['button, a[role=button], [role=combobox]', 32],
		['[data-testid=total-badge]', 48]
	];
	for (const [selector, least] of usable) {
		for (const el of document.querySelectorAll(selector)) {
			const box = el.getBoundingClientRect();
			if (box.width === 0 && box.height === 0) continue;
			if (box.width < least) problems.push(`${name(el)} is ${Math.round(box.width)} px wide (at least ${least})`);
			if (box.right > window.innerWidth + 0.5) problems.push(`${name(el)} ends at ${Math.round(box.right)}, past the window`);
		}
	}
	return problems;
}

/** Opens a page; the window-tracking page is shown as it is without a display. */
async function openAt(path, ready) {
	if (path !== '/macos/accessibility') return s.open(path, ready);
	const page = await s.open('/settings', 'text=Delete Data');
	await page.route(
		(u) => u.pathname === '/ipc/check_accessibility_permission',
		(route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"trusted":false,"missing":"display","wayland":false}' })
	);
	await page.goto(new URL(path, s.backend.url).href);
	await page.getByTestId(ready).waitFor();
	return page;
}

async function themed(page, dark) {
	await page.emulateMedia({ colorScheme: dark ? 'dark' : 'light' });
	await page.waitForFunction((on) => document.documentElement.classList.contains('dark') === on, dark);
	await drawn(page);
}

describe('pages at the minimum size with 80-character names', () => {
	for (const [name, path, ready] of PAGES) {
		it(`${name}: nothing overflows or is squeezed, in light and dark`, async () => {
			const page = await openAt(path, ready);
			await page.setViewportSize(MIN);
			await drawn(page);
			assert.deepEqual(await page.evaluate(misfits), [], path);
			if (name === 'keyword' || name === 'category') {
				const search = page.getByRole('textbox', { name: name === 'keyword' ? 'Search Category' : 'Search Keyword' });
				assert.ok((await search.boundingBox()).width >= 170, 'the search field keeps its width');
			}
			for (const dark of [false, true]) {
				await themed(page, dark);
				await screenshot(page, `minimum-${name}-${dark ? 'dark' : 'light'}`);
			}
			await themed(page, false);
			await page.close();
		});
	}

	it('keeps the dashboard heading on one line at 1280 px beside the Uncategorized button', async () => {
		const page = await s.open('/', 'productivity-card');
		await page.setViewportSize({ width: 1280, height: 900 });
		await page.getByRole('button', { name: 'Uncategorized Activities' }).waitFor();
		const heading = page.getByTestId('day-heading');
		await heading.getByText('Monday, March 4, 2024').waitFor();
		const fit = await heading.evaluate((el) => ({
			lines: Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)),
			cut: el.scrollWidth > el.clientWidth
		}));
		assert.deepEqual(fit, { lines: 1, cut: false });
		await page.close();
	});

	// Text against its box: the whole text is drawn when its element is as wide as the text needs.
	const wholeText = (el) => ({ text: el.textContent.trim(), needs: el.scrollWidth, has: el.clientWidth });
	for (const size of [MIN, { width: 1920, height: 1080 }]) {
		it(`shows the whole dashboard heading beside the Uncategorized button at ${size.width} px`, async () => {
			const page = await s.open('/', 'productivity-card');
			await page.setViewportSize(size);
			// The longest heading of the year: a Wednesday in September.
			await page.clock.setFixedTime(new Date('2024-09-25T12:00:00+02:00'));
			await page.reload();
			await page.getByRole('button', { name: 'Uncategorized Activities' }).waitFor();
			const heading = page.getByTestId('day-heading');
			await heading.getByText('Wednesday, September 25, 2024').waitFor();
			const fit = await heading.evaluate(wholeText);
			assert.ok(fit.needs <= fit.has, `"${fit.text}" needs ${fit.needs} px and has ${fit.has}`);
			assert.deepEqual(await page.evaluate(misfits), []);
			await page.close();
		});

		it(`shows the whole name of a keyword and of a category on their pages at ${size.width} px`, async () => {
			for (const [path, testid, name] of [
				['/keywords/9001', 'keyword-name', 'seedvideo'],
				['/categories/901', 'category-name', 'Seed Video']
			]) {
				const page = await s.open(path, testid);
				await page.setViewportSize(size);
				const label = page.getByTestId(testid).locator('span');
				await label.getByText(name).waitFor();
				const fit = await label.evaluate(wholeText);
				assert.ok(fit.needs <= fit.has, `${path}: "${fit.text}" needs ${fit.needs} px and has ${fit.has}`);
				assert.deepEqual(await page.evaluate(misfits), [], path);
				await page.close();
			}
		});
	}

	it('gives switches and muted text the AA contrast in the light theme', async () => {
		const page = await s.open('/settings', 'text=Delete Data');
		const contrasts = await page.evaluate(() => {
			const rgb = (css) => {
				const probe = document.createElement('div');
				probe.style.color = css;
				document.body.append(probe);
				const [r, g, b] = getComputedStyle(probe).color.match(/[\d.]+/g).map(Number);
				probe.remove();
				return [r, g, b];
			};
			const luminance = ([r, g, b]) => {
				const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
				return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
			};
			const ratio = (a, b) => {
				const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
				return (hi + 0.05) / (lo + 0.05);
			};
			const background = rgb('hsl(var(--background))');
			const muted = rgb('hsl(var(--muted))');
			const switches = [...document.querySelectorAll('[data-slot=switch][data-state=unchecked]')];
			return {
				switches: switches.length,
				switchTrack: Math.min(...switches.map((el) => ratio(rgb(getComputedStyle(el).backgroundColor), background))),
				mutedText: ratio(rgb('hsl(var(--muted-foreground))'), background),
				mutedOnMuted: ratio(rgb('hsl(var(--muted-foreground))'), muted)
			};
		});
		assert.ok(contrasts.switches >= 2, 'the settings page has switches that are off');
		assert.ok(contrasts.switchTrack >= 3, `a switch that is off stands out from the page (${contrasts.switchTrack.toFixed(2)}:1)`);
		assert.ok(contrasts.mutedText >= 4.5, `muted text on the page (${contrasts.mutedText.toFixed(2)}:1)`);
		assert.ok(contrasts.mutedOnMuted >= 4.5, `muted text on muted ground (${contrasts.mutedOnMuted.toFixed(2)}:1)`);
		await page.close();
	});

	it('names the page in the document title', async () => {
		for (const [path, ready, title] of [
			['/', 'productivity-card', 'Ostrel'],
			['/keywords', 'text=seedchat', 'Keywords · Ostrel'],
			['/settings', 'text=Delete Data', 'Settings · Ostrel']
		]) {
			const page = await s.open(path, ready);
			assert.equal(await page.title(), title);
			await page.close();
		}
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
