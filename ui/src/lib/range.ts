// Ranges of local calendar days, as the reports, category and keyword pages use them.
import { dayWindow } from './format';

export interface DayRange {
	/** Any instant of the first day. */
	start: Date;
	/** Any instant of the last day. */
	end: Date;
}

export interface Window {
	from: Date;
	to: Date;
}

const localDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());

/** The eight days that end today: today minus 7 days through today. */
export function initialRange(now: Date): DayRange {
	const end = localDay(now);
	return { start: new Date(end.getFullYear(), end.getMonth(), end.getDate() - 7), end };
}

/** From 00:00:00 of the first day to 23:59:59 of the last (local time). */
export function rangeWindow(range: DayRange): Window {
	return { from: dayWindow(range.start).from, to: dayWindow(range.end).to };
}

/**
 * One window per local day from the first day to the last, both included, oldest first. Days are
 * stepped by the calendar, not by 24 hours, so the days of a change to or from summer time count once.
 */
export function dayWindows(range: DayRange): Window[] {
	let first = localDay(range.start);
	let last = localDay(range.end);
	if (first > last) [first, last] = [last, first];
	const windows: Window[] = [];
	for (let day = first; day <= last; day = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1)) {
		windows.push(dayWindow(day));
	}
	return windows;
}

export interface DayPoint {
	date: Date;
	seconds: number;
}

/**
 * The seconds of each day window, asked for all at once; resolves only when every day has answered
 * (a null answer counts as 0), and fails as a whole when one day fails.
 */
export async function daySeries(
	windows: Window[],
	seconds: (from: Date, to: Date) => Promise<number | null>
): Promise<{ points: DayPoint[]; total: number }> {
	const answers = await Promise.all(windows.map((w) => seconds(w.from, w.to)));
	const points = windows.map((w, i) => ({ date: w.from, seconds: answers[i] ?? 0 }));
	return { points, total: points.reduce((sum, p) => sum + p.seconds, 0) };
}
