import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PING_REST_MS, PING_STEP_MS, PING_STEPS, ping } from '../../src/lib/ping';

// A stand-in for the ripple element that records every look it is given, with its time.
function ripple() {
	const looks: { at: number; transform: string; opacity: string }[] = [];
	const style = {
		transform: '',
		set opacity(value: string) {
			looks.push({ at: Date.now(), transform: style.transform, opacity: value });
		}
	};
	return { node: { style } as unknown as HTMLElement, looks };
}

describe('the ping of the uncategorized dot', () => {
	beforeEach(() => {
		vi.useFakeTimers();
		vi.setSystemTime(0);
	});
	afterEach(() => {
		vi.unstubAllGlobals();
		vi.useRealTimers();
	});

	it('ripples out in a few steps, then rests with nothing drawn, and again', () => {
		const { node, looks } = ripple();
		const stop = ping(node);
		const cycle = PING_STEPS * PING_STEP_MS + PING_REST_MS;
		vi.advanceTimersByTime(2 * cycle - 1);
		// Two ripples: steps 0..N each, and nothing between them.
		expect(looks).toHaveLength(2 * (PING_STEPS + 1));
		expect(looks.map((l) => l.at).slice(0, PING_STEPS + 2)).toEqual([
			...Array.from({ length: PING_STEPS + 1 }, (_, k) => k * PING_STEP_MS),
			cycle
		]);
		expect(looks[0]).toMatchObject({ transform: 'scale(1)', opacity: '0.75' });
		expect(looks[PING_STEPS]).toMatchObject({ transform: 'scale(2)', opacity: '0' });
		const opacities = looks.slice(0, PING_STEPS + 1).map((l) => Number(l.opacity));
		expect([...opacities].sort((a, b) => b - a)).toEqual(opacities);

		stop();
		const drawn = looks.length;
		vi.advanceTimersByTime(3 * cycle);
		expect(looks).toHaveLength(drawn);
		expect(looks.at(-1)).toMatchObject({ opacity: '0' });
	});

	it('stands still when the user asked for reduced motion', () => {
		vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
		const { node, looks } = ripple();
		const stop = ping(node);
		vi.advanceTimersByTime(10_000);
		expect(looks.every((l) => l.opacity === '0')).toBe(true);
		stop();
	});
});
