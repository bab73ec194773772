// Pure formats and rules shared by the pages. No DOM, no bridge: everything here is unit-tested.
import type { Productivity, ProductivityClass } from './types';

/** "1h 2m", "59s", "0s": seconds are shown only when there are neither hours nor minutes. */
export function formatDuration(totalSeconds: number): string {
	const s = Math.max(0, Math.floor(Number.isFinite(totalSeconds) ? totalSeconds : 0));
	const hours = Math.floor(s / 3600);
	const minutes = Math.floor((s % 3600) / 60);
	const seconds = s % 60;
	const parts: string[] = [];
	if (hours > 0) parts.push(`${hours}h`);
	if (minutes > 0) parts.push(`${minutes}m`);
	if (hours === 0 && minutes === 0 && (seconds > 0 || parts.length === 0)) parts.push(`${seconds}s`);
	return parts.join(' ') || '0s';
}

/** Clamps a percentage for display: anything not a finite number shows as 0. */
export function clampPercent(value: number): number {
	if (!Number.isFinite(value)) return value === Infinity ? 100 : 0;
	return Math.min(100, Math.max(0, value));
}

/** The share of `value` between `low` and `high`, in whole percent rounded up, within 0..100. */
export function sharePercent(value: number, low: number, high: number): number {
	if (low >= high) return 100;
	if (value < low) return 0;
	if (value > high) return 100;
	return clampPercent(Math.ceil(((value - low) / (high - low)) * 100));
}

/** Case-insensitive substring test; the query is literal text, never a pattern. */
export function searchTest(text: string, query: string): boolean {
	return text.toLocaleLowerCase().includes(query.toLocaleLowerCase());
}

const longDateFormat = new Intl.DateTimeFormat('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
const headingDateFormat = new Intl.DateTimeFormat('en-US', {
	weekday: 'long',
	month: 'long',
	day: 'numeric',
	year: 'numeric'
});
const chartDateFormat = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

/** March 4, 2024 */
export const longDate = (date: Date) => longDateFormat.format(date);
/** Monday, March 4, 2024 */
export const headingDate = (date: Date) => headingDateFormat.format(date);
/** Mar 4, 2024 */
export const chartDate = (date: Date) => chartDateFormat.format(date);
// What `toLocaleTimeString()` gives, from one formatter made once: the web view's engine builds a
// new formatter (locale, pattern, time zone) on every such call, and a table or timeline redraw
// makes two calls per row.
const timeOfDayFormat = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: 'numeric', second: 'numeric' });
/** The local time of day in the system's own format. */
export const timeOfDay = (date: Date) => timeOfDayFormat.format(date);

/** The URL less "http(s)://" and "www.", up to the first "/"; the whole input when that is empty. */
export function urlHost(url: string): string {
	const host = url.replace(/^https?:\/\//, '').replace(/^www\./, '').split('/')[0];
	return host === '' ? url : host;
}

/** The part of an executable name after its last backslash (Windows paths). */
export function executableBaseName(name: string): string {
	return name.slice(name.lastIndexOf('\\') + 1);
}

interface SpanTexts {
	title: string | null;
	url: string | null;
	executableName: string | null;
}

/** App column of the activity table: the URL's third "/"-part, the executable, the title, or "Idle". */
export function activityApp(span: SpanTexts): string {
	const host = span.url ? span.url.split('/')[2] : undefined;
	if (host) return host;
	if (span.executableName) return executableBaseName(span.executableName);
	if (span.title) return span.title;
	return 'Idle';
}

/** App column of the uncategorized dialog: the URL's host, the executable, the title, or "Idle". */
export function uncategorizedApp(span: SpanTexts): string {
	if (span.url) return urlHost(span.url);
	if (span.executableName) return executableBaseName(span.executableName);
	if (span.title) return span.title;
	return 'Idle';
}

export const titleText = (title: string | null) => (title ? title : 'Unknown');
export const urlText = (url: string) => url.replace(/^https:\/\//, '');

export function productivityClass(isProductive: Productivity): ProductivityClass {
	if (isProductive === true) return 'productive';
	if (isProductive === false) return 'unproductive';
	return 'neutral';
}

const chartVariables: Record<ProductivityClass, string> = {
	productive: '--vis-color0',
	focus: '--vis-color1',
	unproductive: '--vis-color2',
	neutral: '--vis-color3'
};

/** The CSS colour of a productivity class, as used by the charts and the timeline. */
export const classColor = (name: ProductivityClass) => `var(${chartVariables[name]})`;

/** Keyword choices offered for an uncategorized span: its executable, and its URL's host and URL. */
export function keywordChoices(span: SpanTexts): string[] {
	const choices: string[] = [];
	if (span.executableName) choices.push(executableBaseName(span.executableName));
	if (span.url) choices.push(urlHost(span.url), span.url);
	return [...new Set(choices.filter((c) => c !== ''))];
}

/** Where a keyword chosen from a span is to be looked for. */
export function keywordChecks(keyword: string, span: SpanTexts) {
	return {
		checkInTitle: false,
		checkInUrl: span.url !== null && span.url !== '' && (keyword === urlHost(span.url) || keyword === span.url),
		checkInExecutableName: span.executableName !== null && keyword === executableBaseName(span.executableName)
	};
}

/** Number of pages for `rows` rows at `perPage` a page (at least 1). */
export const pageCountOf = (rows: number, perPage: number) => Math.max(1, Math.ceil(rows / Math.max(1, perPage)));

export type PagerItem = number | 'ellipsis';

/** First and last page, the current page with one neighbour each side, an ellipsis per gap. */
export function pagerItems(current: number, pageCount: number): PagerItem[] {
	if (pageCount <= 0) return [];
	const page = Math.min(Math.max(1, current), pageCount);
	const wanted = new Set([1, pageCount, page - 1, page, page + 1].filter((p) => p >= 1 && p <= pageCount));
	const pages = [...wanted].sort((a, b) => a - b);
	const items: PagerItem[] = [];
	pages.forEach((p, i) => {
		if (i > 0 && p - pages[i - 1] > 1) items.push('ellipsis');
		items.push(p);
	});
	return items;
}

/** The local day around `date`: from 00:00:00 to 23:59:59. */
export function dayWindow(date: Date): { from: Date; to: Date } {
	const from = new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, 0, 0, 0);
	const to = new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 0);
	return { from, to };
}

/** Milliseconds until the next local midnight, at the current millisecond of the second. */
export function msUntilNextMidnight(now: Date): number {
	const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 0, 0, 0, now.getMilliseconds());
	return next.getTime() - now.getTime();
}

/** What a form asks for before it can save: "Choose a category and enter a keyword." (none: ""). */
export function missingText(steps: string[]): string {
	if (steps.length === 0) return '';
	const text = steps.length === 1 ? steps[0] : `${steps.slice(0, -1).join(', ')} and ${steps.at(-1)}`;
	return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
}
