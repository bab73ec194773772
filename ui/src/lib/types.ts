// Records exchanged with the core over the command bridge.

/** true: productive, false: unproductive, null: neutral. */
export type Productivity = boolean | null;

export interface CategoryRow {
	id: number;
	name: string;
}

export interface KeywordRow {
	id: number;
	keyword: string;
	checkInTitle: boolean;
	checkInUrl: boolean;
	checkInExecutableName: boolean;
	isProductive: Productivity;
	isDisabled: boolean;
}

export interface DailyCategoryRow {
	id: number | null;
	name: string | null;
	seconds: number;
}

export interface DailyKeywordReportRow {
	id: number;
	keyword: string;
	isProductive: Productivity;
	seconds: number;
}

export interface ProductivityReport {
	totalSeconds: number;
	productivePercentage: number;
	unproductivePercentage: number;
	neutralPercentage: number;
	productiveSeconds: number;
	unproductiveSeconds: number;
	focusedSeconds: number;
	focusedPercentage: number;
	neutralSeconds: number;
}

/** A recorded span as the bridge sends it (instants as ISO text). */
export interface TriggerWire {
	id: number;
	title: string | null;
	url: string | null;
	bundleIdentifier: string | null;
	executableName: string | null;
	keywords: KeywordRow[];
	dateFrom: string;
	dateTo: string;
}

/** A recorded span with its instants as dates. */
export interface Trigger extends Omit<TriggerWire, 'dateFrom' | 'dateTo'> {
	dateFrom: Date;
	dateTo: Date;
}

export interface TimelineTrigger {
	dateFrom: string;
	dateTo: string;
	seconds: number;
	isProductive: Productivity;
	isFocused: boolean;
}

export interface TriggerPage {
	pageCount: number;
	triggers: Trigger[];
}

export interface UncategorizedPage {
	count: number;
	triggers: Trigger[];
}

export interface Timeline {
	totalSeconds: number;
	maxSeconds: number;
	triggers: TimelineTrigger[];
}

export type ProductivityClass = 'productive' | 'focus' | 'unproductive' | 'neutral';
