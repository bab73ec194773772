import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { coalescer } from '../../src/lib/coalesce';

describe('coalesced refreshes', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	// Each case: the calls at their times (ms), and when the refresh ran.
	it.each([
		['one change runs at once', [[0, 'soon']], [0]],
		['a burst runs once at once and once when the stretch ends', [[0, 'soon'], [1000, 'soon'], [2000, 'soon'], [4000, 'soon']], [0, 5000]],
		['changes every 2 s run every 5 s, the last one included', [[0, 'soon'], [2000, 'soon'], [4000, 'soon'], [6000, 'soon'], [8000, 'soon']], [0, 5000, 10000]],
		['a quiet stretch lets the next change run at once', [[0, 'soon'], [7000, 'soon']], [0, 7000]],
		['the focus coming back runs a waiting change at once', [[0, 'soon'], [1000, 'soon'], [1500, 'flush']], [0, 1500]],
		['the focus coming back with nothing waiting runs nothing', [[0, 'soon'], [1500, 'flush']], [0]],
		['a change to show at once takes a waiting one with it', [[0, 'soon'], [1000, 'soon'], [2000, 'now']], [0, 2000]],
		['a change after one shown at once waits for the stretch', [[0, 'now'], [1000, 'soon']], [0, 5000]],
		['stopping drops a waiting change', [[0, 'soon'], [1000, 'soon'], [2000, 'stop']], [0]]
	] as [string, [number, 'soon' | 'now' | 'flush' | 'stop'][], number[]][])('%s', (_, calls, expected) => {
		vi.setSystemTime(0);
		const ran: number[] = [];
		const refresh = coalescer(() => ran.push(Date.now()), 5000);
		for (const [at, call] of calls) {
			vi.advanceTimersByTime(at - Date.now());
			refresh[call]();
		}
		vi.advanceTimersByTime(30_000);
		expect(ran).toEqual(expected);
	});
});
