import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PING_REST_MS, PING_RINGS, PING_STEP_MS, ping, pingFrame, ringStyle } from '../../src/lib/ping';

// Stand-ins for the rings that record every style write, with its time: which ring, which
// property, which value.
function rings() {
	const writes: { at: number; ring: number; property: string; value: string }[] = [];
	const nodes = Array.from({ length: PING_RINGS }, (_, ring) => {
		const style = new Proxy({} as Record<string, string>, {
			set(target, property, value) {
				writes.push({ at: Date.now(), ring, property: String(property), value: String(value) });
				target[String(property)] = String(value);
				return true;
			}
		});
		return { style } as unknown as HTMLElement;
	});
	// The rings seen at the moment: their indices, with their opacity.
	const seen = () =>
		nodes.flatMap((n, ring) => (Number(n.style.opacity ?? 0) > 0 ? [{ ring, opacity: Number(n.style.opacity) }] : []));
	return { nodes, writes, seen };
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

	it('draws rings that grow and fade, each at its own fixed size', () => {
		const frames = Array.from({ length: PING_RINGS }, (_, k) => pingFrame(k));
		expect(frames[0].scale).toBeGreaterThan(1);
		expect(frames.at(-1)!.scale).toBeLessThan(2);
		for (let k = 1; k < PING_RINGS; ++k) {
			expect(frames[k].scale).toBeGreaterThan(frames[k - 1].scale);
			expect(frames[k].opacity).toBeLessThan(frames[k - 1].opacity);
		}
		expect(frames.at(-1)!.opacity).toBeGreaterThan(0);
		const last = PING_RINGS - 1;
		expect(ringStyle(last)).toBe(`transform: scale(${frames[last].scale}); opacity: 0`);
	});

	it('shows one ring after the other, then none until the next ripple, changing opacity only', () => {
		const { nodes, writes, seen } = rings();
		const stop = ping(nodes);
		const cycle = PING_RINGS * PING_STEP_MS + PING_REST_MS;
		// Each step of the first ripple: the ring seen then.
		const looks: ReturnType<typeof seen>[] = [];
		for (let k = 0; k <= PING_RINGS; ++k) {
			looks.push(seen());
			vi.advanceTimersByTime(PING_STEP_MS);
		}
		expect(looks).toEqual([
			...Array.from({ length: PING_RINGS }, (_, ring) => [{ ring, opacity: pingFrame(ring).opacity }]),
			[]
		]);
		// Nothing is drawn while it rests; the next ripple starts one cycle after the first.
		const rested = writes.length;
		vi.advanceTimersByTime(cycle - (PING_RINGS + 1) * PING_STEP_MS - 1);
		expect(writes).toHaveLength(rested);
		vi.advanceTimersByTime(1);
		expect(seen()).toEqual([{ ring: 0, opacity: pingFrame(0).opacity }]);
		expect(writes.at(-1)!.at).toBe(cycle);
		// A step changes what is seen through opacity alone: no size, so no new layout.
		expect(new Set(writes.map((w) => w.property))).toEqual(new Set(['opacity']));

		stop();
		expect(seen()).toEqual([]);
		const drawn = writes.length;
		vi.advanceTimersByTime(3 * cycle);
		expect(writes).toHaveLength(drawn);
	});

	it('stands still when the user asked for reduced motion', () => {
		vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
		const { nodes, writes, seen } = rings();
		const stop = ping(nodes);
		vi.advanceTimersByTime(10_000);
		expect(seen()).toEqual([]);
		expect(writes.every((w) => w.value === '0')).toBe(true);
		stop();
	});
});
