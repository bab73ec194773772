// The reports page's two requests for a range: the figures of the whole range (the card and the share
// lists) and the chart's figures of each day. Its load sends the opening range's, the page the others.
import type { ChartPoint } from './components/LineChart.svelte';
import {
	selectDailyCategoryReports,
	selectDailyKeywordReports,
	selectDailyProductivityReports,
	selectDailyProductivityReportsForDays
} from './commands';
import { dayWindows, rangeWindow, type DayRange } from './range';
import { together } from './together';

export function rangeFigures(range: DayRange) {
	const { from, to } = rangeWindow(range);
	return together({
		report: selectDailyProductivityReports(from, to),
		categories: selectDailyCategoryReports(from, to),
		keywords: selectDailyKeywordReports(from, to)
	});
}

export type RangeFigures = Awaited<ReturnType<typeof rangeFigures>>;

/** The chart's points, one per day of the range; fails if any day fails. */
export async function rangeSeries(range: DayRange): Promise<ChartPoint[]> {
	const days = dayWindows(range);
	const reports = await selectDailyProductivityReportsForDays(days);
	return reports.map((day, i) => ({
		date: days[i].from,
		values: {
			productivePercentage: day.productivePercentage,
			focusedPercentage: day.focusedPercentage,
			unproductivePercentage: day.unproductivePercentage,
			neutralPercentage: day.neutralPercentage
		}
	}));
}
