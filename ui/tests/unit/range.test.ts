import { describe, expect, it } from 'vitest';
import { dayWindows, daySeries, initialRange, rangeWindow } from '../../src/lib/range';
import { serialSaver } from '../../src/lib/serial';

const local = (text: string) => new Date(text); // no offset: local time (Europe/Berlin under test)

describe('day ranges', () => {
	it('opens on the eight days that end today', () => {
		const range = initialRange(local('2024-03-04T12:34:56'));
		expect(range.start).toEqual(local('2024-02-26T00:00:00'));
		expect(range.end).toEqual(local('2024-03-04T00:00:00'));
		expect(dayWindows(range)).toHaveLength(8);
	});

	it.each([
		['one day', '2024-03-04T15:00:00', '2024-03-04T08:00:00', 1],
		['across the spring change to summer time', '2024-03-30T00:00:00', '2024-04-01T00:00:00', 3],
		['across the autumn change', '2024-10-26T00:00:00', '2024-10-28T23:00:00', 3],
		['ends given the wrong way round', '2024-03-06T00:00:00', '2024-03-04T00:00:00', 3]
	])('gives one window per local day: %s', (_, start, end, days) => {
		const windows = dayWindows({ start: local(start), end: local(end) });
		expect(windows).toHaveLength(days);
		for (const w of windows) {
			expect([w.from.getHours(), w.from.getMinutes(), w.from.getSeconds()]).toEqual([0, 0, 0]);
			expect([w.to.getHours(), w.to.getMinutes(), w.to.getSeconds()]).toEqual([23, 59, 59]);
			expect(w.to.getDate()).toBe(w.from.getDate());
		}
		const dates = windows.map((w) => w.from.getTime());
		expect([...dates].sort((a, b) => a - b)).toEqual(dates);
	});

	it('spans the first day from midnight to the last day at 23:59:59', () => {
		const { from, to } = rangeWindow({ start: local('2024-03-01T10:00:00'), end: local('2024-03-04T09:00:00') });
		expect(from).toEqual(local('2024-03-01T00:00:00'));
		expect(to).toEqual(local('2024-03-04T23:59:59'));
	});
});

describe('daySeries', () => {
	const windows = dayWindows({ start: local('2024-03-01T00:00:00'), end: local('2024-03-03T00:00:00') });

	it('orders the days oldest first whatever order they answer in, and counts null as 0', async () => {
		const answers = [60, null, 30];
		const series = await daySeries(windows, (from) => {
			const i = windows.findIndex((w) => w.from.getTime() === from.getTime());
			return new Promise((done) => setTimeout(() => done(answers[i]), (3 - i) * 5));
		});
		expect(series.points.map((p) => p.seconds)).toEqual([60, 0, 30]);
		expect(series.points.map((p) => p.date)).toEqual(windows.map((w) => w.from));
		expect(series.total).toBe(90);
	});

	it('fails as a whole when one day fails, so the previous series can stay', async () => {
		await expect(daySeries(windows, async (from) => (from.getDate() === 2 ? Promise.reject(new Error('x')) : 1))).rejects.toThrow('x');
	});
});

describe('serialSaver', () => {
	function fakeStore() {
		const calls: string[] = [];
		const pending: { value: string; done: () => void; fail: (e: Error) => void }[] = [];
		const store = (value: string) =>
			new Promise<void>((done, fail) => {
				calls.push(value);
				pending.push({ value, done, fail });
			});
		const next = async () => {
			await Promise.resolve();
			return pending.shift()!;
		};
		return { calls, store, next };
	}

	it('saves one value at a time and skips to the latest', async () => {
		const fake = fakeStore();
		const failures: string[] = [];
		const saver = serialSaver(fake.store, (_, value) => failures.push(value));
		saver.save('a');
		saver.save('ab');
		saver.save('abc');
		expect(fake.calls).toEqual(['a']);
		(await fake.next()).done();
		(await fake.next()).done();
		await saver.settled();
		expect(fake.calls).toEqual(['a', 'abc']);
		expect(failures).toEqual([]);
	});

	it('reports a failure only when nothing newer waits', async () => {
		const fake = fakeStore();
		const failures: string[] = [];
		const saver = serialSaver(fake.store, (_, value) => failures.push(value));
		saver.save('taken');
		saver.save('free');
		(await fake.next()).fail(new Error('UNIQUE constraint failed'));
		(await fake.next()).fail(new Error('UNIQUE constraint failed'));
		await saver.settled();
		expect(failures).toEqual(['free']);
		saver.save('again');
		expect(fake.calls).toEqual(['taken', 'free', 'again']);
	});
});
