// The figures of a category's or keyword's page: the day chart and total over the picked range, and
// one page of its activities. Each source reads the page's own state and returns null while there is
// nothing to ask for (the row is not loaded yet, or has no keywords or categories); the effects run
// again whenever the range, the page number or what a source read changes.
import { latest } from './latest';
import { PAGE_SIZE } from './paging';
import { dayWindows, daySeries, initialRange, type DayPoint } from './range';
import type { Trigger, TriggerPage } from './types';

export interface DetailSources {
	/** The seconds of one day window of the range. */
	reports: () => ((from: Date, to: Date) => Promise<number | null>) | null;
	/** One page of the activities. */
	activity: () => ((page: number, limit: number) => Promise<TriggerPage>) | null;
}

export function detailActivity(sources: DetailSources) {
	let range = $state(initialRange(new Date()));
	let points = $state<DayPoint[]>([]);
	let total = $state(0);
	let page = $state(1);
	let pageCount = $state(1);
	let triggers = $state<Trigger[]>([]);

	const applySeries = latest();
	const applyActivity = latest();

	$effect(() => {
		const windows = dayWindows(range);
		const seconds = sources.reports();
		if (!seconds) return;
		applySeries(daySeries(windows, seconds), (series) => {
			points = series.points;
			total = series.total;
		});
	});

	$effect(() => {
		const wanted = page;
		const select = sources.activity();
		if (!select) return;
		applyActivity(select(wanted, PAGE_SIZE), (value) => {
			// Fewer pages than the one shown (rows went meanwhile): go to the last page.
			if (value.pageCount > 0 && wanted > value.pageCount) page = value.pageCount;
			else {
				pageCount = value.pageCount;
				triggers = value.triggers;
			}
		});
	});

	return {
		get range() {
			return range;
		},
		set range(value) {
			range = value;
		},
		get page() {
			return page;
		},
		set page(value) {
			page = value;
		},
		get points() {
			return points;
		},
		get total() {
			return total;
		},
		get pageCount() {
			return pageCount;
		},
		get triggers() {
			return triggers;
		}
	};
}
