// The accessibility page against the headless front-end: it checks once a second and asks for one
// relaunch when the answer turns true, however many checks answer true after it. The check's answer
// and the relaunch are stood in for in the browser, so the process stays up.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot, session } from './pages.js';

let s;
before(async () => (s = await session()));
after(async () => s?.close());

describe('accessibility page', () => {
	it('polls each second and relaunches once when the permission arrives', async () => {
		const page = await s.open('/settings', 'version');
		let trusted = false;
		let checks = 0;
		let relaunches = 0;
		let requests = 0;
		await page.route(
			(url) => url.pathname === '/ipc/check_accessibility_permission',
			(route) => {
				checks++;
				return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(trusted) });
			}
		);
		await page.route(
			(url) => url.pathname === `/ipc/${encodeURIComponent('plugin:process|restart')}`,
			(route) => {
				relaunches++;
				return route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
			}
		);
		page.on('request', (r) => r.url().endsWith('/ipc/request_accessibility_permission') && requests++);

		await page.goto(new URL('/macos/accessibility', s.backend.url).href);
		await page.getByText('Accessibility Permissions Needed').waitFor();
		await page.getByRole('button', { name: 'Request Accessibility Permission' }).click();
		await page.getByRole('button', { name: 'Request Accessibility Permission' }).click();
		await page.waitForTimeout(3300);
		assert.ok(checks >= 2 && checks <= 4, `about one check a second while false (${checks})`);
		assert.equal(relaunches, 0);
		assert.equal(requests, 2, 'each press asks again');
		await screenshot(page, 'accessibility');

		trusted = true;
		await page.waitForTimeout(3500);
		assert.equal(relaunches, 1);
		await page.close();
	});

	it('raised no page errors', () => assert.deepEqual(s.browser.errors, []));
});
