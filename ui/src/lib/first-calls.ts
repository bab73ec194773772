// The data calls that the dashboard, the reports page and a category page send when they open, with the arguments
// they send them with: started as soon as the script runs (and by the category page itself, all in
// one round), so that the answers are under way while the layout and the page are being mounted.
import {
	selectCategoryById,
	selectCategoryKeywords,
	selectCategoryReports,
	selectCategoryTriggersWithPagination,
	selectDailyCategoryReports,
	selectDailyKeywordReports,
	selectDailyProductivityReports,
	selectDailyProductivityReportsForDays,
	selectTimelineTriggers,
	selectTriggersWithPagination
} from './commands';
import { keptCallsSettled, startEarly } from './early';
import { dayWindow } from './format';
import { PAGE_SIZE } from './paging';
import { dayWindows, initialRange, rangeWindow } from './range';

/** The dashboard's first round: the figures of the day of `now` and its first activity page. */
export function startDashboardCalls(now: Date): void {
	const { from, to } = dayWindow(now);
	startEarly(() => [
		selectTriggersWithPagination(from, to, 1, PAGE_SIZE),
		selectDailyProductivityReports(from, to),
		selectTimelineTriggers(from, to),
		selectDailyCategoryReports(from, to),
		selectDailyKeywordReports(from, to)
	]);
}

/** A category page's calls: its row and keywords, the chart's days up to `now`, the first activity page. */
export function startCategoryCalls(id: number, now: Date): void {
	startEarly(() => [
		selectCategoryById(id),
		selectCategoryKeywords(id),
		...dayWindows(initialRange(now)).map((w) => selectCategoryReports(id, w.from, w.to)),
		selectCategoryTriggersWithPagination(id, 1, PAGE_SIZE)
	]);
}

/** The reports page's first round: the figures of the eight days up to `now`, then the chart's reports of each day. */
export function startReportsCalls(now: Date): void {
	const range = initialRange(now);
	const { from, to } = rangeWindow(range);
	startEarly(() => [
		selectDailyProductivityReports(from, to),
		selectDailyCategoryReports(from, to),
		selectDailyKeywordReports(from, to),
		selectDailyProductivityReportsForDays(dayWindows(range))
	]);
}

let firstCalls: Promise<unknown> = Promise.resolve();

/** The calls of the page at `path`, if it is one of those; other pages (the permission page among them) get none. */
export function startFirstCalls(path: string, now: Date): void {
	const category = /^\/categories\/(\d+)$/.exec(path);
	if (path === '/') startDashboardCalls(now);
	else if (path === '/reports') startReportsCalls(now);
	else if (category) startCategoryCalls(Number(category[1]), now);
	firstCalls = keptCallsSettled();
}

/** Settles once the opening page's first calls have been answered (at once on a page without any). */
export function firstCallsAnswered(): Promise<unknown> {
	return firstCalls;
}
