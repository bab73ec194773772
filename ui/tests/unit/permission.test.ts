import { describe, expect, it } from 'vitest';
import { relaunchOnce } from '../../src/lib/permission';

describe('relaunchOnce', () => {
	it('asks once however many checks answer yes, and again only after a failed request', async () => {
		let calls = 0;
		let fail = true;
		const relaunch = relaunchOnce(async () => {
			calls++;
			if (fail) throw new Error('no process service');
		});
		relaunch();
		relaunch();
		expect(calls).toBe(1);
		await new Promise((done) => setTimeout(done, 0));
		fail = false;
		relaunch();
		relaunch();
		relaunch();
		expect(calls).toBe(2);
	});
});
