// The window-tracking page against the real headless front-end started without any display: the
// dashboard sends the user there, the page says what is missing and checks again, and "Continue
// without tracking" reaches the recorded data for the tab's session. Once the check passes, the
// headless front-end goes to the dashboard in the same session (no relaunch), and the window
// front-end (a stand-in bridge in the page) asks for exactly one relaunch.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { settled } from './browser.js';
import { eventually, screenshot, session, toastWith } from './pages.js';

let s;
// No scripted desktop and no DISPLAY: the backend finds no display, as a headless run on a server does.
before(async () => (s = await session({ env: () => ({ OSTREL_DESKTOP: '' }) })));
after(async () => s?.close());

const url = (path) => new URL(path, s.backend.url).href;
const RESTART = `/ipc/${encodeURIComponent('plugin:process|restart')}`;

/** Counts the page's requests to the check (with their times), the request for trust and the relaunch. */
function countCalls(page) {
	const calls = { checks: 0, checkTimes: [], requests: 0, relaunches: 0 };
	page.on('request', (r) => {
		const path = new URL(r.url()).pathname;
		if (path === '/ipc/check_accessibility_permission') {
			calls.checks++;
			calls.checkTimes.push(Date.now());
		}
		if (path === '/ipc/request_accessibility_permission') calls.requests++;
		if (path === RESTART) calls.relaunches++;
	});
	return calls;
}

/** Answers the explained check from the test: `answer.value` is sent as it stands at each call. */
async function standInCheck(page, answer) {
	await page.route(
		(u) => u.pathname === '/ipc/check_accessibility_permission',
		(route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answer.value) })
	);
}

describe('window-tracking page without a display', () => {
	it('says what is needed and what is missing, checks again, and continues to the data without tracking', async () => {
		const page = await s.open('/', 'text=Window Tracking Needs an X11 Session');
		const calls = countCalls(page);
		assert.equal(new URL(page.url()).pathname, '/macos/accessibility');
		await page.getByText('an X11 session whose window manager reports the active window').waitFor();
		await page.getByTestId('permission-missing').getByText('No X display answered').waitFor();
		assert.equal(await page.title(), 'Window Tracking · Ostrel');

		await page.getByRole('button', { name: 'Check Again' }).click();
		await toastWith(page, 'Checked again: still missing.').waitFor();
		assert.equal(calls.requests, 1, 'the button asks the core again');
		// It keeps checking, about once a second: never two checks within half a second.
		const before = calls.checks;
		assert.ok(await eventually(() => calls.checks >= before + 3, 20_000), `checks go on (${calls.checks})`);
		const ticks = calls.checkTimes.slice(before);
		const gaps = ticks.slice(1).map((t, i) => t - ticks[i]);
		assert.ok(Math.min(...gaps) >= 500, `about one check a second (gaps ${gaps} ms)`);
		await screenshot(page, 'accessibility-no-display');

		await page.getByRole('button', { name: 'Continue without tracking' }).click();
		await page.waitForURL(url('/'));
		await page.getByTestId('total-badge').getByText('4h 30m').waitFor();
		// A quiet line says that tracking is off, with the way back to the check.
		const off = page.getByTestId('tracking-off');
		await off.getByText('Window tracking is off').waitFor();
		assert.equal(await off.getByRole('link', { name: 'Check window tracking again' }).getAttribute('href'), '/macos/accessibility');
		// The choice holds for the tab's session: the dashboard opens again without the detour.
		await page.reload();
		await page.getByTestId('total-badge').getByText('4h 30m').waitFor();
		await settled(page);
		assert.equal(new URL(page.url()).pathname, '/');
		assert.equal(calls.relaunches, 0, 'the headless front-end never relaunches');
		await page.getByRole('link', { name: 'Check window tracking again' }).click();
		await page.waitForURL(url('/macos/accessibility'));
		await page.getByTestId('permission-missing').waitFor();
		await page.close();
	});

	it('names a window manager without _NET_ACTIVE_WINDOW and the Wayland limit', async () => {
		const page = await s.open('/settings', 'text=Settings');
		const answer = { value: { trusted: false, missing: 'active_window', wayland: true } };
		await standInCheck(page, answer);
		await page.goto(url('/macos/accessibility'));
		const missing = page.getByTestId('permission-missing');
		await missing.getByText('does not report the active window (_NET_ACTIVE_WINDOW)').waitFor();
		await missing.getByText('only programs that run on X11').waitFor();
		answer.value = { trusted: false, missing: 'display', wayland: true };
		await missing.getByText('Wayland session and no X display').waitFor();
		await page.close();
	});

	it('goes to the dashboard in the same session once the check passes, without a relaunch', async () => {
		const page = await s.open('/settings', 'text=Settings');
		const calls = countCalls(page);
		const answer = { value: { trusted: false, missing: 'display', wayland: false } };
		await standInCheck(page, answer);
		await page.goto(url('/macos/accessibility'));
		await page.getByTestId('permission-missing').waitFor();
		answer.value = { trusted: true, missing: null, wayland: false };
		await page.waitForURL(url('/'));
		await page.getByTestId('total-badge').getByText('4h 30m').waitFor();
		await settled(page);
		assert.equal(calls.relaunches, 0);
		await page.close();
	});

	it('relaunches the window front-end once when the check passes', async () => {
		const page = await s.open('/settings', 'text=Settings');
		// The window's bridge, standing in: every call goes to the headless core except the check,
		// which the test answers, and the relaunch, which is only counted.
		await page.addInitScript(() => {
			const state = { trusted: false, relaunches: 0, checks: 0 };
			window.__permissionTest = state;
			window.__OSTREL__ = {
				osType: 'linux',
				async invoke(name, args) {
					if (name === 'check_accessibility_permission') state.checks++;
					if (name === 'check_accessibility_permission')
						return args.explain ? { trusted: state.trusted, missing: state.trusted ? null : 'active_window', wayland: false } : state.trusted;
					if (name === 'plugin:process|restart') {
						state.relaunches++;
						return null;
					}
					const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
						method: 'POST',
						headers: { 'Content-Type': 'application/json', 'X-Ostrel-Session': localStorage.getItem('ostrel:session') ?? '' },
						body: JSON.stringify(args)
					});
					const body = await response.json();
					if (!response.ok) throw new Error(String(body));
					return body;
				},
				listen: async () => 0,
				unlisten: () => {}
			};
		});
		await page.goto(url('/macos/accessibility'));
		await page.getByTestId('permission-missing').getByText('_NET_ACTIVE_WINDOW').waitFor();
		const test = () => page.evaluate(() => ({ ...window.__permissionTest }));
		// Failing checks ask for no relaunch.
		const failing = (await test()).checks;
		assert.ok(await eventually(async () => (await test()).checks >= failing + 2, 20_000), 'the page checks again');
		assert.equal((await test()).relaunches, 0);
		await page.evaluate(() => (window.__permissionTest.trusted = true));
		assert.ok(await eventually(async () => (await test()).relaunches >= 1, 20_000), 'a passing check relaunches');
		// Whether or not the page checks again before its relaunch, it asks for no second one.
		const passing = (await test()).checks;
		await eventually(async () => (await test()).checks >= passing + 2, 4000);
		assert.equal((await test()).relaunches, 1, 'one relaunch, however many checks pass');
		assert.equal(new URL(page.url()).pathname, '/macos/accessibility', 'the window waits for its relaunch');
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
