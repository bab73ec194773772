// The dashboard's round of requests: the activity page of the shown stretch, with the day's figures
// when the day is new. Its load sends the opening day's round, the page the others.
import {
	selectDailyCategoryReports,
	selectDailyKeywordReports,
	selectDailyProductivityReports,
	selectTimelineTriggers,
	selectTriggersWithPagination
} from './commands';
import { PAGE_SIZE } from './paging';
import type { Window } from './range';
import { together } from './together';

export function dashboardRound(day: Window, stretch: Window, page: number, withDay: boolean) {
	const { from, to } = day;
	return together({
		activity: selectTriggersWithPagination(stretch.from, stretch.to, page, PAGE_SIZE),
		...(withDay && {
			report: selectDailyProductivityReports(from, to),
			timeline: selectTimelineTriggers(from, to),
			categories: selectDailyCategoryReports(from, to),
			keywords: selectDailyKeywordReports(from, to)
		})
	});
}
