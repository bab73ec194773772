import { afterEach, describe, expect, it, vi } from 'vitest';
import html from '../../src/app.html?raw';
import { EventStreamParser, followEvents, type StreamEvent } from '../../src/lib/event-stream';

const source = /<script data-ostrel-start>([\s\S]*?)<\/script>/.exec(html)?.[1];
if (!source) throw new Error('app.html has no start script');

/** A localStorage holding `items`. */
const storage = (items: Record<string, string>) => ({ getItem: (key: string) => items[key] ?? null });

/** A fetch that keeps the session header of each request and answers `answer(n)` to the n-th. */
function fakeFetch(answer: (n: number) => Response = () => new Response('null')) {
	const keys: (string | undefined)[] = [];
	vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
		keys.push((init.headers as Record<string, string>)['X-Ostrel-Session']);
		return answer(keys.length);
	});
	return keys;
}

afterEach(() => {
	vi.useRealTimers();
	vi.unstubAllGlobals();
	vi.resetModules();
});

describe('the session key', () => {
	it('goes with the start script calls and with the page calls, read at each call', async () => {
		const keys = fakeFetch(() => new Response('[]'));
		const items: Record<string, string> = { 'ostrel:session': 'k1' };
		new Function('window', 'location', 'fetch', 'setTimeout', source!)(
			{ localStorage: storage(items) },
			{ pathname: '/' },
			fetch,
			() => {}
		);
		expect(keys.length).toBeGreaterThan(0);
		expect(new Set(keys)).toEqual(new Set(['k1']));

		vi.stubGlobal('localStorage', storage(items));
		const { invoke } = await import('../../src/lib/bridge');
		keys.length = 0;
		await invoke('select_keywords');
		// Another tab signed in again: the next call takes its key.
		items['ostrel:session'] = 'k2';
		await invoke('select_keywords');
		delete items['ostrel:session'];
		await invoke('select_keywords');
		expect(keys).toEqual(['k1', 'k2', undefined]);
	});
});

describe('the event stream', () => {
	it('reads events however the text is cut', () => {
		const text =
			': keep-alive\n\nevent: newWindowData\ndata: 0\n\nretry: 250\nevent: idleDetected\ndata: true\n\n' +
			'event: updateData\r\ndata: null\r\n\r\ndata: {"a":\ndata: 1}\n\nevent: nothing\n\n';
		const expected: StreamEvent[] = [
			{ event: 'newWindowData', data: '0' },
			{ event: 'idleDetected', data: 'true' },
			{ event: 'updateData', data: 'null' },
			{ event: 'message', data: '{"a":\n1}' }
		];
		for (const size of [1, 2, 3, 7, text.length]) {
			const parser = new EventStreamParser();
			const got: StreamEvent[] = [];
			for (let at = 0; at < text.length; at += size) got.push(...parser.push(text.slice(at, at + size)));
			expect(got, `pieces of ${size}`).toEqual(expected);
			expect(parser.retry).toBe(250);
		}
	});

	it('sends the key, opens an ended stream again after its retry, and stops when refused', async () => {
		vi.useFakeTimers();
		vi.stubGlobal('localStorage', storage({ 'ostrel:session': 'k' }));
		const bodies = ['retry: 50\nevent: a\ndata: 1\n\n', 'event: a\ndata: 2\n\n'];
		const keys = fakeFetch((n) => (n <= bodies.length ? new Response(bodies[n - 1]) : new Response('', { status: 403 })));
		const got: string[] = [];
		let ended = false;
		void followEvents((e) => got.push(`${e.event}=${e.data}`)).then(() => (ended = true));
		await vi.advanceTimersByTimeAsync(49);
		expect(got).toEqual(['a=1']);
		expect(keys).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(got).toEqual(['a=1', 'a=2']);
		await vi.advanceTimersByTimeAsync(50);
		expect(ended).toBe(true);
		expect(keys).toEqual(['k', 'k', 'k']);
	});
});
