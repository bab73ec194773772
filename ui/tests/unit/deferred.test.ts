import { describe, expect, it, vi } from 'vitest';
import { Deferred } from '../../src/lib/deferred.svelte';

describe('a deferred part', () => {
	it('loads its module once and holds its default export', async () => {
		const load = vi.fn(async () => ({ default: 'part' }));
		const part = new Deferred(load);
		expect(part.current).toBeNull();
		const [a, b] = await Promise.all([part.load(), part.load()]);
		expect([a, b, part.current]).toEqual(['part', 'part', 'part']);
		await part.load();
		expect(load).toHaveBeenCalledTimes(1);
	});

	it('tries again at the next use after a failed load', async () => {
		const load = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce({ default: 'part' });
		const part = new Deferred<string>(load);
		await expect(part.load()).rejects.toThrow('offline');
		expect(part.current).toBeNull();
		await expect(part.load()).resolves.toBe('part');
		expect(load).toHaveBeenCalledTimes(2);
	});
});
