import { describe, expect, it } from 'vitest';
import {
	activityApp,
	chartDate,
	clampPercent,
	dayWindow,
	formatDuration,
	headingDate,
	keywordChecks,
	keywordChoices,
	longDate,
	msUntilNextMidnight,
	pagerItems,
	pageCountOf,
	searchTest,
	sharePercent,
	timeOfDay,
	uncategorizedApp,
	urlHost
} from '../../src/lib/format';
import { blockWidths, hourTicks, labelFits, placeLabels, selectBlocks, selectionWindow, showsDuration } from '../../src/lib/timeline';

describe('formatDuration', () => {
	it.each([
		[0, '0s'],
		[59, '59s'],
		[60, '1m'],
		[61, '1m'],
		[3599, '59m'],
		[3600, '1h'],
		[3601, '1h'],
		[3725, '1h 2m'],
		[7260, '2h 1m'],
		[90061, '25h 1m'],
		[-5, '0s'],
		[NaN, '0s']
	])('%s s gives %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));
});

describe('sharePercent', () => {
	it.each([
		[1, 0, 300, 1],
		[0, 0, 0, 100],
		[301, 0, 300, 100],
		[-1, 0, 300, 0],
		[150, 0, 300, 50],
		[7, 0, 100, 8], // 7 / 100 * 100 is just above 7 in double precision
		[300, 0, 300, 100]
	])('%s between %s and %s gives %s', (value, low, high, percent) =>
		expect(sharePercent(value, low, high)).toBe(percent)
	);
});

describe('clampPercent', () => {
	it.each([
		[50, 50],
		[-3, 0],
		[250, 100],
		[NaN, 0],
		[Infinity, 100]
	])('%s shows as %s', (value, shown) => expect(clampPercent(value)).toBe(shown));
});

describe('searchTest', () => {
	it.each([
		['Learning C++', 'c++', true],
		['anything', '', true],
		['f(x) = y', '(', true],
		['no parens', '(', false],
		['[tag]*', ']*', true],
		['GitHub', 'HUB', true],
		['GitHub', 'lab', false]
	])('%s contains %s: %s', (text, query, found) => expect(searchTest(text, query)).toBe(found));
});

describe('dates', () => {
	const march4 = new Date(2024, 2, 4, 15, 30);
	it.each([
		[longDate, 'March 4, 2024'],
		[headingDate, 'Monday, March 4, 2024'],
		[chartDate, 'Mar 4, 2024']
	])('%o', (format, text) => expect(format(march4)).toBe(text));

	it('the day window runs from local midnight to 23:59:59, also across a DST change', () => {
		const { from, to } = dayWindow(new Date(2024, 2, 31, 12)); // Europe/Berlin moves to summer time
		expect(from.toISOString()).toBe('2024-03-30T23:00:00.000Z');
		expect(to.toISOString()).toBe('2024-03-31T21:59:59.000Z');
	});

	it('the time of day reads as the engine\'s own local time format', () => {
		for (const date of [new Date(2024, 2, 4, 0, 0, 5), new Date(2024, 2, 4, 12, 0), new Date(2024, 2, 31, 3, 30, 59)])
			expect(timeOfDay(date)).toBe(date.toLocaleTimeString());
	});

	it('the midnight timer aims at the next day at the current millisecond', () => {
		const now = new Date(2024, 2, 4, 23, 59, 59, 250);
		expect(msUntilNextMidnight(now)).toBe(1000);
	});
});

describe('hosts and apps', () => {
	it.each([
		['https://www.example.com/a/b', 'example.com'],
		['http://example.com', 'example.com'],
		['www.example.com/x', 'example.com'],
		['https://', 'https://'],
		['/path', '/path']
	])('host of %s is %s', (url, host) => expect(urlHost(url)).toBe(host));

	const span = (url: string | null, executableName: string | null, title: string | null) => ({ url, executableName, title });
	it.each([
		[span('https://www.example.com/a', 'Firefox', 't'), 'www.example.com', 'example.com'],
		[span(null, 'C:\\Program Files\\Code.exe', 't'), 'Code.exe', 'Code.exe'],
		[span(null, null, 'A title'), 'A title', 'A title'],
		[span(null, null, null), 'Idle', 'Idle'],
		[span('', '', ''), 'Idle', 'Idle']
	])('app of %o: table %s, dialog %s', (s, table, dialog) => {
		expect(activityApp(s)).toBe(table);
		expect(uncategorizedApp(s)).toBe(dialog);
	});

	it('offers the executable, the host and the URL as keywords, and flags where to look', () => {
		const row = span('https://www.example.com/page', 'C:\\Apps\\Browser.exe', 'Page');
		expect(keywordChoices(row)).toEqual(['Browser.exe', 'example.com', 'https://www.example.com/page']);
		expect(keywordChecks('example.com', row)).toEqual({ checkInTitle: false, checkInUrl: true, checkInExecutableName: false });
		expect(keywordChecks('Browser.exe', row)).toEqual({ checkInTitle: false, checkInUrl: false, checkInExecutableName: true });
		expect(keywordChoices(span(null, 'Terminal', null))).toEqual(['Terminal']);
	});
});

describe('pager', () => {
	it.each([
		[17, 17, 1],
		[18, 17, 2],
		[0, 17, 1],
		[35, 17, 3]
	])('%s rows at %s a page make %s pages', (rows, perPage, pages) => expect(pageCountOf(rows, perPage)).toBe(pages));

	it.each([
		[1, 1, [1]],
		[1, 3, [1, 2, 3]],
		[5, 10, [1, 'ellipsis', 4, 5, 6, 'ellipsis', 10]],
		[1, 10, [1, 2, 'ellipsis', 10]],
		[10, 10, [1, 'ellipsis', 9, 10]],
		[3, 10, [1, 2, 3, 4, 'ellipsis', 10]],
		[1, 0, []]
	])('page %s of %s shows %o', (current, pages, items) => expect(pagerItems(current, pages)).toEqual(items));
});

describe('timeline', () => {
	const blocks = [
		{ left: 0, width: 100 },
		{ left: 104, width: 50 },
		{ left: 158, width: 200 }
	];
	it.each([
		[10, 10, null],
		[0, 120, null],
		[120, 0, null],
		[10, 120, [true, true, false]],
		[120, 10, [true, true, false]],
		[101, 103, [false, false, false]],
		[101, 400, [false, true, true]],
		[110, 120, [false, true, false]]
	])('selection %s..%s marks %o', (a, b, marks) => expect(selectBlocks(blocks, a, b)).toEqual(marks));

	it('widens the selected stretch by a second on each side', () => {
		const segment = (from: string, to: string) => ({ dateFrom: from, dateTo: to, seconds: 1, isProductive: null, isFocused: false });
		const segments = [
			segment('2024-03-04T09:00:00Z', '2024-03-04T10:00:05Z'),
			segment('2024-03-04T10:00:05Z', '2024-03-04T10:10:00Z'),
			segment('2024-03-04T10:10:00Z', '2024-03-04T10:20:00Z')
		];
		const window = selectionWindow(segments, [false, true, true]);
		expect(window?.from.toISOString()).toBe('2024-03-04T10:00:04.000Z');
		expect(window?.to.toISOString()).toBe('2024-03-04T10:20:01.000Z');
		expect(selectionWindow(segments, [false, false, false])).toBeNull();
	});

	it.each([
		[30, 200, false],
		[40, 200, true],
		[20, 100, true],
		[19, 100, false],
		[0, 0, true]
	])('%s s beside a longest %s s shows its duration: %s', (seconds, max, shown) =>
		expect(showsDuration(seconds, max)).toBe(shown)
	);

	it('shares the row by seconds less the gaps, and shows a label only where it fits whole', () => {
		expect(blockWidths([100, 300], 404)).toEqual([100, 300]);
		expect(blockWidths([], 500)).toEqual([]);
		expect(blockWidths([0, 0], 100)).toEqual([0, 0]);
		// A busy day: a kept segment of 2 minutes among 8 hours in a 1000 px row is about 4 px wide.
		const widths = blockWidths([120, ...Array(40).fill(720)], 1000);
		expect(labelFits(formatDuration(120), widths[0])).toBe(false);
		expect(labelFits('1h 2m', 48)).toBe(true);
		expect(labelFits('1h 2m', 47)).toBe(false);
		// Measured in the label's own font: a wide text needs more than its characters' estimate.
		expect(labelFits('24m', 32)).toBe(true);
		expect(labelFits('24m', 32, (t) => t.length * 9)).toBe(false);
	});

	describe('hour scale', () => {
		const segment = (from: string, to: string) => ({
			dateFrom: `2024-03-04T${from}+01:00`,
			dateTo: `2024-03-04T${to}+01:00`,
			seconds: (Date.parse(`2024-03-04T${to}Z`) - Date.parse(`2024-03-04T${from}Z`)) / 1000,
			isProductive: null,
			isFocused: false
		});
		const hours = (ticks: { at: Date }[]) => ticks.map((t) => t.at.getHours());
		it('puts an hour inside a segment in proportion within its block, and one between segments in the gap', () => {
			// 09:30–11:00 in 150 px, nothing 11:00–12:30, then 12:30–13:00 in 50 px; a gap of 4 px.
			const segments = [segment('09:30:00', '11:00:00'), segment('12:30:00', '13:00:00')];
			const ticks = hourTicks(segments, [150, 50], 4);
			expect(hours(ticks)).toEqual([10, 11, 12, 13]);
			expect(ticks.map((t) => t.x)).toEqual([50, 150, 152, 204]);
		});
		it.each([
			['a stretch that starts on the hour', [segment('09:00:00', '09:30:00')], [9]],
			['a stretch inside one hour', [segment('09:10:00', '09:50:00')], []],
			['no segments', [], []]
		])('marks the hours of %s', (_, segments, expected) =>
			expect(hours(hourTicks(segments, segments.map(() => 100)))).toEqual(expected)
		);
		it('counts the hours of the day summer time begins once each', () => {
			const day = [{ dateFrom: '2024-03-31T00:30:00+01:00', dateTo: '2024-03-31T04:30:00+02:00', seconds: 3 * 3600, isProductive: null, isFocused: false }];
			expect(hours(hourTicks(day, [300]))).toEqual([1, 3, 4]);
		});
		it('shows a label only whole inside the row and clear of the one before', () => {
			const at = new Date(0);
			const ticks = [0, 30, 60, 200, 395].map((x) => ({ x, at }));
			const left = placeLabels(ticks, ['a', 'b', 'c', 'd', 'e'], 400, () => 20, 8);
			// The first and last are kept inside the row; the second and third would touch the first.
			expect(left).toEqual([0, null, 50, 190, 380]);
			expect(placeLabels([{ x: 10, at }], ['too wide'], 30, () => 40)).toEqual([null]);
		});
	});
});
