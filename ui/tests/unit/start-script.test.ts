import { afterEach, describe, expect, it, vi } from 'vitest';
import html from '../../src/app.html?raw';

// The page's start script, as app.html holds it.
const source = /<script data-ostrel-start>([\s\S]*?)<\/script>/.exec(html)?.[1];
if (!source) throw new Error('app.html has no start script');

interface Sent {
	url: string;
	body: unknown;
}

type Answer = (command: string) => { status: number; body: string };

function fakeFetch(sent: Sent[], answer: Answer) {
	return async (url: string, init: RequestInit) => {
		sent.push({ url, body: JSON.parse(String(init.body)) });
		const { status, body } = answer(decodeURIComponent(url.replace('/ipc/', '')));
		return new Response(body, { status });
	};
}

/** Runs the start script on `path` at `now`; what it sent, and the page's window after it. */
function runStartScript(
	path: string,
	now: Date,
	answer: Answer = () => ({ status: 200, body: '[]' }),
	bridge?: unknown,
	sessionStorage?: Pick<Storage, 'getItem' | 'setItem'>
) {
	vi.useFakeTimers({ now, toFake: ['Date'] });
	const sent: Sent[] = [];
	const window: Record<string, unknown> = { __OSTREL__: bridge, sessionStorage };
	new Function('window', 'location', 'fetch', 'setTimeout', source!)(window, { pathname: path }, fakeFetch(sent, answer), () => {});
	vi.useRealTimers();
	return { sent, window };
}

/** What the application's own first calls (first-calls.ts, through commands.ts) send for `path` at `now`. */
async function applicationCalls(path: string, now: Date): Promise<Sent[]> {
	vi.resetModules();
	const sent: Sent[] = [];
	vi.stubGlobal('fetch', fakeFetch(sent, () => ({ status: 200, body: '[]' })));
	const { startFirstCalls } = await import('../../src/lib/first-calls');
	startFirstCalls(path, now);
	return sent;
}

/** The bridge and the commands, loaded afresh on the page's window (the bridge takes the start calls as it loads). */
async function loadOn(window: Record<string, unknown>, sent: Sent[], answer: Answer = () => ({ status: 200, body: '[0, []]' })) {
	vi.resetModules();
	vi.stubGlobal('window', window);
	vi.stubGlobal('fetch', fakeFetch(sent, answer));
	return import('../../src/lib/commands');
}

afterEach(() => {
	vi.useRealTimers();
	vi.unstubAllGlobals();
});

const NOW = new Date('2025-12-31T12:00:00+01:00');

describe('the page start script', { timeout: 30_000 }, () => {
	// Days around both changes of summer time in Berlin, a week that crosses the year, late evening.
	const moments = [NOW, new Date('2025-03-30T12:00:00+02:00'), new Date('2025-10-29T23:30:00+01:00'), new Date('2026-01-03T00:10:00+01:00')];
	const paths = ['/', '/categories/5', '/categories/123456', '/categories', '/categories/x', '/reports', '/macos/accessibility'];
	it.each(paths.flatMap((path) => moments.map((now) => [path, now] as const)))(
		'%s at %s sends what the application would, in the same order',
		async (path, now) => {
			expect(runStartScript(path, now).sent).toEqual(await applicationCalls(path, now));
		}
	);

	it('its calls are taken once by the page, then sent again; a changing command drops them', async () => {
		const { sent, window } = runStartScript('/categories/5', NOW);
		expect(sent).toHaveLength(11);
		const c = await loadOn(window, sent);
		expect(window.__ostrelStart).toBeUndefined();
		await c.selectCategoryById(5);
		await c.selectCategoryKeywords(5);
		expect(sent).toHaveLength(11);
		await c.selectCategoryById(5);
		expect(sent).toHaveLength(12);
		await c.deleteCategoryKeyword(5, 3);
		await c.selectCategoryTriggersWithPagination(5, 1);
		expect(sent.at(-1)?.url).toBe('/ipc/select_category_triggers_with_pagination');
	});

	it('a failed start call fails for the page with the core message, and is not sent again', async () => {
		const answer: Answer = (command) => (command === 'select_category_by_id' ? { status: 400, body: '"Category not found"' } : { status: 200, body: '[]' });
		const { sent, window } = runStartScript('/categories/9', NOW, answer);
		const c = await loadOn(window, sent, answer);
		await expect(c.selectCategoryById(9)).rejects.toThrow('Category not found');
		expect(sent.filter((s) => s.url === '/ipc/select_category_by_id')).toHaveLength(1);
	});

	it('in the native window it calls through the injected bridge, and its failures read as the bridge reads them', async () => {
		const invoked: string[] = [];
		const bridge = {
			invoke: (name: string) => {
				invoked.push(name);
				return name === 'select_category_by_id' ? Promise.reject('Category not found') : Promise.resolve([]);
			},
			listen: async () => 1,
			unlisten: () => {}
		};
		const { sent, window } = runStartScript('/categories/9', NOW, undefined, bridge);
		expect(sent).toEqual([]);
		expect(invoked).toHaveLength(11);
		const c = await loadOn(window, sent);
		await expect(c.selectCategoryById(9)).rejects.toThrow('Category not found');
		expect(await c.selectCategoryKeywords(9)).toEqual([]);
		expect(invoked).toHaveLength(11);
	});

	it("gives the router empty saved records where the tab has none, and keeps the ones it has", () => {
		const stored = new Map([['sveltekit:scroll', '{"3":{"x":0,"y":120}}']]);
		const storage = { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => void stored.set(key, value) };
		runStartScript('/', NOW, undefined, undefined, storage);
		expect(Object.fromEntries(stored)).toEqual({ 'sveltekit:scroll': '{"3":{"x":0,"y":120}}', 'sveltekit:snapshot': '{}' });
		const refused = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
		expect(runStartScript('/', NOW, undefined, undefined, refused).sent).toHaveLength(5);
	});
});
