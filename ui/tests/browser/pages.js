// What the page tests share: one seeded backend and one browser per test file, pages opened by
// path (the first through the one-time code, later ones with the session cookie), the support
// dialog answered once, and screenshots kept under test-results/.
import { mkdirSync } from 'node:fs';
import { startBackend } from './backend.js';
import { answerSupport, openBrowser } from './browser.js';

export const ARTIFACTS = new URL('../../test-results/', import.meta.url).pathname;
mkdirSync(ARTIFACTS, { recursive: true });

export async function session(options = {}) {
	const backend = await startBackend(options);
	const browser = await openBrowser();
	let codeUsed = false;
	let supportAnswered = false;

	/** Opens `path` and waits for `ready` (a test id or a text) to show. */
	async function open(path, ready) {
		const page = await browser.newPage();
		await page.goto(codeUsed ? new URL(path, backend.url).href : backend.url);
		if (!codeUsed) {
			// The code is exchanged for the session cookie: let the first page come up before moving on.
			await page.getByTestId('app-column').waitFor();
			codeUsed = true;
			if (path !== '/') await page.goto(new URL(path, backend.url).href);
		}
		if (!supportAnswered) {
			await answerSupport(page);
			supportAnswered = true;
		}
		if (ready) await readyLocator(page, ready).first().waitFor();
		return page;
	}

	return {
		backend,
		browser,
		open,
		close: async () => {
			await browser?.close();
			await backend?.stop();
		}
	};
}

const readyLocator = (page, ready) => (ready.startsWith('text=') ? page.getByText(ready.slice(5)) : page.getByTestId(ready));

/** Polls `probe` until it returns something truthy (at most `ms`), and returns that. */
export async function eventually(probe, ms = 5000) {
	const end = Date.now() + ms;
	for (;;) {
		const value = await probe();
		if (value || Date.now() > end) return value;
		await new Promise((done) => setTimeout(done, 100));
	}
}

export const screenshot = (page, name) => page.screenshot({ path: `${ARTIFACTS}${name}.png`, fullPage: true });

/** The toast whose text matches `text` (svelte-sonner's list items). */
export const toastWith = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text });
