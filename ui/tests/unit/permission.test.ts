import { describe, expect, it } from 'vitest';
import { missingText, relaunchOnce, trustState } from '../../src/lib/permission';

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

describe('trust state', () => {
	it.each([
		[{ trusted: true, missing: null, wayland: false }, { trusted: true, missing: null, wayland: false }],
		[{ trusted: false, missing: 'active_window', wayland: true }, { trusted: false, missing: 'active_window', wayland: true }],
		[{ trusted: false }, { trusted: false, missing: 'permission', wayland: false }],
		// A core that answers the plain question: only false means "not yet".
		[false, { trusted: false, missing: 'permission', wayland: false }],
		[true, { trusted: true, missing: null, wayland: false }],
		[null, { trusted: true, missing: null, wayland: false }]
	])('%j reads as %j', (answer, state) => expect(trustState(answer)).toEqual(state));

	it.each([
		['display', false, [/No X display answered/]],
		['display', true, [/Wayland session and no X display/]],
		['display_lost', false, [/has closed/]],
		['active_window', false, [/does not report the active window \(_NET_ACTIVE_WINDOW\)/]],
		['active_window', true, [/_NET_ACTIVE_WINDOW/, /only programs that run on X11/]],
		[null, true, [/only programs that run on X11/]],
		[null, false, []]
	] as const)('%s (Wayland: %s) is told in plain words', (missing, wayland, expected) => {
		const lines = missingText({ trusted: missing === null, missing, wayland });
		expect(lines).toHaveLength(expected.length);
		expected.forEach((pattern, i) => expect(lines[i]).toMatch(pattern));
	});
});
