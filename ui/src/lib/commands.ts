// One function per command of the core that the interface calls, with the arguments in the order of
// the command table. Paged functions take the page and its size last (1 and PAGE_SIZE by default).
import { toast } from 'svelte-sonner';
import { invoke } from './bridge';
import { errorText, showFailure } from './failure';
import { PAGE_SIZE } from './paging';
import type {
	CategoryRow,
	DailyCategoryRow,
	DailyKeywordReportRow,
	KeywordRow,
	Productivity,
	ProductivityReport,
	Timeline,
	TimelineTrigger,
	Trigger,
	TriggerPage,
	TriggerWire,
	UncategorizedPage
} from './types';

const iso = (date: Date) => date.toISOString();

function toTrigger(wire: TriggerWire): Trigger {
	return { ...wire, dateFrom: new Date(wire.dateFrom), dateTo: new Date(wire.dateTo) };
}

async function page(name: string, args: Record<string, unknown>): Promise<[number, Trigger[]]> {
	const [count, triggers] = await invoke<[number, TriggerWire[]]>(name, args);
	return [count, triggers.map(toTrigger)];
}

const none = async (name: string, args: Record<string, unknown> = {}): Promise<void> => {
	await invoke(name, args);
};

// ---- Categories and keywords --------------------------------------------------------------

export const selectCategoryById = (id: number) => invoke<CategoryRow>('select_category_by_id', { id });

/** All categories above id 1; an empty search is sent as no filter. */
export const selectCategories = (search?: string) =>
	invoke<CategoryRow[]>('select_categories', search ? { search } : {});

export const selectCategoryKeywords = (categoryId: number) =>
	invoke<KeywordRow[]>('select_category_keywords', { categoryId });

export const selectKeywords = () => invoke<KeywordRow[]>('select_keywords');

export const selectKeywordById = (keywordId: number) => invoke<KeywordRow>('select_keyword_by_id', { keywordId });

export const selectKeywordCategories = (keywordId: number) =>
	invoke<CategoryRow[]>('select_keyword_categories', { keywordId });

// ---- Reports ------------------------------------------------------------------------------

export const selectDailyCategoryReports = (from: Date, to: Date) =>
	invoke<DailyCategoryRow[]>('select_daily_category_reports', { from: iso(from), to: iso(to) });

export const selectCategoryReports = (id: number, from: Date, to: Date) =>
	invoke<number | null>('select_category_reports', { id, from: iso(from), to: iso(to) });

export const selectDailyKeywordReports = (from: Date, to: Date) =>
	invoke<DailyKeywordReportRow[]>('select_daily_keyword_reports', { from: iso(from), to: iso(to) });

export const selectKeywordReports = (id: number, from: Date, to: Date) =>
	invoke<number | null>('select_keyword_reports', { id, from: iso(from), to: iso(to) });

export const selectDailyProductivityReports = (from: Date, to: Date) =>
	invoke<ProductivityReport>('select_daily_productivity_reports', { from: iso(from), to: iso(to) });

/** The most day windows the core answers in one call: every day of five leap years and one more. */
const MAX_REPORT_WINDOWS = 366 * 5 + 1;

/**
 * The productivity report of each window, in order: one call for up to five years of days (longer
 * lists go in as many calls as they need). Fails as a whole when a window fails.
 */
export async function selectDailyProductivityReportsForDays(windows: { from: Date; to: Date }[]): Promise<ProductivityReport[]> {
	const calls: Promise<ProductivityReport[]>[] = [];
	for (let i = 0; i < windows.length; i += MAX_REPORT_WINDOWS) {
		const days = windows.slice(i, i + MAX_REPORT_WINDOWS).map((w) => ({ from: iso(w.from), to: iso(w.to) }));
		calls.push(invoke<ProductivityReport[]>('select_daily_productivity_reports_for_days', { days }));
	}
	return (await Promise.all(calls)).flat();
}

// ---- Activity pages -----------------------------------------------------------------------

export async function selectTriggersWithPagination(
	from: Date,
	to: Date,
	currentPage = 1,
	limit = PAGE_SIZE
): Promise<TriggerPage> {
	const [pageCount, triggers] = await page('select_triggers_with_pagination', {
		from: iso(from),
		to: iso(to),
		currentPage,
		limit
	});
	return { pageCount, triggers };
}

export async function selectCategoryTriggersWithPagination(
	categoryId: number | null,
	currentPage = 1,
	limit = PAGE_SIZE
): Promise<TriggerPage> {
	const [pageCount, triggers] = await page('select_category_triggers_with_pagination', {
		categoryId,
		currentPage,
		limit
	});
	return { pageCount, triggers };
}

export async function selectKeywordTriggersWithPagination(
	keywordId: number,
	currentPage = 1,
	limit = PAGE_SIZE
): Promise<TriggerPage> {
	const [pageCount, triggers] = await page('select_keyword_triggers_with_pagination', {
		keywordId,
		currentPage,
		limit
	});
	return { pageCount, triggers };
}

export async function selectAllUncategorizedTriggersWithPagination(
	currentPage = 1,
	limit = PAGE_SIZE
): Promise<UncategorizedPage> {
	const [count, triggers] = await page('select_all_uncategorized_triggers_with_pagination', { currentPage, limit });
	return { count, triggers };
}

/** The dates travel as they are: their JSON form is the same ISO text. */
export async function selectTimelineTriggers(from: Date, to: Date): Promise<Timeline> {
	const [totalSeconds, maxSeconds, triggers] = await invoke<[number, number, TimelineTrigger[]]>(
		'select_timeline_triggers',
		{ from, to }
	);
	return { totalSeconds, maxSeconds, triggers };
}

// ---- Editing ------------------------------------------------------------------------------

export const insertCategory = (categoryName: string) => invoke<number>('insert_category', { categoryName });
export const updateCategories = (categories: CategoryRow[]) => none('update_categories', { categories });
export const deleteCategory = (categoryId: number) => none('delete_category', { categoryId });

export const insertCategoryKeyword = (
	categoryId: number,
	keyword: string,
	isProductive: Productivity,
	submitted = false,
	checkInTitle = false,
	checkInUrl = false,
	checkInExecutableName = false
) =>
	invoke<number>('insert_category_keyword', {
		categoryId,
		keyword,
		isProductive,
		submitted,
		checkInTitle,
		checkInUrl,
		checkInExecutableName
	});

export const updateKeywords = (keywords: KeywordRow[]) => none('update_keywords', { keywords });
export const deleteCategoryKeyword = (categoryId: number, keywordId: number) =>
	none('delete_category_keyword', { categoryId, keywordId });
export const deleteAllTriggerKeywordsByKeywordId = (keywordId: number) =>
	none('delete_all_trigger_keywords_by_keyword_id', { keywordId });
export const deleteAllUncategorizedTriggers = () => none('delete_all_uncategorized_triggers');
export const deleteAllData = () => none('delete_all_data');
export const matchPastTriggers = () => none('match_past_triggers');
export const isMatchingPastTriggers = () => invoke<boolean>('is_matching_past_triggers');

/**
 * A re-match the user asked for (the settings page, the add-keyword dialog): its end is told in a
 * toast, the finished one as the failed one. Resolves to whether it finished.
 */
export async function rematchPastData(): Promise<boolean> {
	try {
		await matchPastTriggers();
	} catch (error) {
		showFailure('Rematching failed.', error);
		return false;
	}
	toast.success('Rematch finished.', { description: 'Past activities are matched against the keywords as they are now.' });
	return true;
}

// ---- Files, with their toasts -------------------------------------------------------------

function fileCommand(name: string, running: string, done: (path: string) => string, cancelled: string, log: 'result' | 'error' | 'none') {
	const promise = invoke<string | null>(name).then((path) => {
		if (log === 'result') console.log(path);
		return path;
	});
	if (log === 'error') promise.catch((error) => console.error(error));
	// One toast from start to end; a failure names the core's reason under its title.
	const id = toast.loading(running);
	promise.then(
		(path) => toast.success(path ? done(path) : cancelled, { id }),
		(error) => toast.error('Something went wrong!', { id, description: errorText(error) })
	);
}

export function exportDatabase(): void {
	fileCommand('export_database', 'Exporting Database', () => 'Database Exported Successfully!', 'Operation Cancelled.', 'result');
}

export function importDatabase(): void {
	fileCommand('import_database', 'Importing Database', () => 'Database Imported Successfully!', 'Operation Cancelled.', 'none');
}

export function exportPanics(): void {
	fileCommand(
		'export_panics',
		'Exporting Crash Logs',
		(path) => `Crash Logs Exported to ${path}`,
		'No Crash Logs found to export, yay!',
		'error'
	);
}

// ---- System -------------------------------------------------------------------------------

export const setIsDataCollectionEnabled = (isEnabled: boolean) =>
	none('set_is_data_collection_enabled', { isEnabled });
export const checkAccessibilityPermission = () => invoke<boolean>('check_accessibility_permission');
/** The same check with what stands in the way (see `trustState` in permission.ts). */
export const explainAccessibilityPermission = () => invoke<unknown>('check_accessibility_permission', { explain: true });
export const requestAccessibilityPermission = () => none('request_accessibility_permission');
export const openUrl = (url: string) => none('open_url', { url });
/** Opens a web link with `open_url`; a refusal shows the error toast. */
export const openLink = (url: string) => openUrl(url).catch((error) => showFailure('Could not open the link.', error));
