import { afterEach, describe, expect, it, vi } from 'vitest';
import { CommandFailure, invoke, Store } from '../../src/lib/bridge';
import { selectTriggersWithPagination } from '../../src/lib/commands';

type Answer = { status: number; body: string };

function fakeFetch(answer: (url: string, body: unknown) => Answer) {
	const calls: { url: string; body: unknown }[] = [];
	vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
		const body = JSON.parse(String(init.body));
		calls.push({ url, body });
		const { status, body: text } = answer(url, body);
		return new Response(text, { status });
	});
	return calls;
}

afterEach(() => vi.unstubAllGlobals());

describe('headless transport', () => {
	it('posts plugin commands under their encoded full name', async () => {
		const calls = fakeFetch(() => ({ status: 200, body: 'true' }));
		await expect(invoke('plugin:store|get', { path: '.settings', key: 'k' })).resolves.toBe(true);
		expect(calls).toEqual([{ url: '/ipc/plugin%3Astore%7Cget', body: { path: '.settings', key: 'k' } }]);
	});

	it('rejects with the error text of a 400 answer, and with the status otherwise', async () => {
		fakeFetch((url) =>
			url.endsWith('nope') ? { status: 400, body: '"Command nope not found"' } : { status: 403, body: '' }
		);
		await expect(invoke('nope')).rejects.toEqual(new CommandFailure('nope', 'Command nope not found'));
		await expect(invoke('select_keywords')).rejects.toThrow('403');
	});

	it('pages get their defaults, ISO instants and dates back', async () => {
		const calls = fakeFetch(() => ({
			status: 200,
			body: JSON.stringify([2, [{ id: 1, title: null, url: null, bundleIdentifier: null, executableName: null, keywords: [], dateFrom: '2024-03-04T08:00:00Z', dateTo: '2024-03-04T08:40:00.250Z' }]])
		}));
		const page = await selectTriggersWithPagination(new Date('2024-03-03T23:00:00Z'), new Date('2024-03-04T22:59:59Z'));
		expect(calls[0].body).toEqual({ from: '2024-03-03T23:00:00.000Z', to: '2024-03-04T22:59:59.000Z', currentPage: 1, limit: 17 });
		expect(page.pageCount).toBe(2);
		expect(page.triggers[0].dateTo).toEqual(new Date('2024-03-04T08:40:00.250Z'));
	});

	it('reads a missing store key as absent, in either answer form', async () => {
		const answers: Record<string, string> = { a: 'null', b: '[null,false]', c: '[true,true]', d: 'true' };
		fakeFetch((url, body) => ({ status: 200, body: url.endsWith('get') ? answers[(body as { key: string }).key] : 'null' }));
		const store = new Store('.settings');
		expect(await Promise.all(['a', 'b', 'c', 'd'].map((k) => store.get(k)))).toEqual([undefined, undefined, true, true]);
	});
});
