// Selection on the dashboard's timeline, as pure functions over the blocks' horizontal extents.
import type { TimelineTrigger } from './types';

export interface Extent {
	left: number;
	width: number;
}

/**
 * Which blocks a selection from `a` to `b` (row coordinates, either order) marks: those that hold
 * its start or end and those that lie wholly inside it. Null when nothing is selected: a selection
 * of zero width, or one whose left end lies at the row's position 0.
 */
export function selectBlocks(blocks: Extent[], a: number, b: number): boolean[] | null {
	const start = Math.min(a, b);
	const end = Math.max(a, b);
	if (end - start === 0 || start <= 0) return null;
	const within = (x: number, block: Extent) => x >= block.left && x <= block.left + block.width;
	return blocks.map(
		(block) => within(start, block) || within(end, block) || (block.left >= start && block.left + block.width <= end)
	);
}

/** The stretch that the selected segments cover, widened by one second on each side. */
export function selectionWindow(segments: TimelineTrigger[], selected: boolean[]): { from: Date; to: Date } | null {
	let from: number | null = null;
	let to: number | null = null;
	segments.forEach((segment, i) => {
		if (!selected[i]) return;
		const start = new Date(segment.dateFrom).getTime();
		const finish = new Date(segment.dateTo).getTime();
		from = from === null ? start : Math.min(from, start);
		to = to === null ? finish : Math.max(to, finish);
	});
	if (from === null || to === null) return null;
	return { from: new Date(from - 1000), to: new Date(to + 1000) };
}

/** A block shows its duration when it has at least a fifth (rounded up) of the longest segment. */
export const showsDuration = (seconds: number, maxSeconds: number) => seconds >= Math.ceil(maxSeconds * 0.2);

// A label of text-sm type takes about 8 px a character (digits, "h", "m", "s" and spaces of the
// duration text), and the block's border and a little air take 8 px more.
const LABEL_CHAR_PX = 8;
const LABEL_SPARE_PX = 8;

/** Each block's width in a row of `rowWidth` px: the shares of their seconds, less the gaps between them. */
export function blockWidths(seconds: number[], rowWidth: number, gap = 4): number[] {
	const sum = seconds.reduce((a, b) => a + b, 0);
	const room = Math.max(0, rowWidth - gap * Math.max(0, seconds.length - 1));
	return seconds.map((s) => (sum > 0 ? (s / sum) * room : 0));
}

/**
 * Whether `label` fits a block `width` px wide in full; a label that would be cut is not shown.
 * `measure` gives the text's width in px (the page measures it in the label's own font); without
 * it the width is estimated from the characters.
 */
export const labelFits = (label: string, width: number, measure: (text: string) => number = (t) => t.length * LABEL_CHAR_PX) =>
	measure(label) + LABEL_SPARE_PX <= width;

export interface HourTick {
	/** Position in the row, px from its left edge. */
	x: number;
	/** The whole hour it marks. */
	at: Date;
}

/**
 * Where each whole local hour of the segments' stretch lies in a row whose blocks have `widths`
 * (as `blockWidths` gives them) with `gap` px between them. The blocks share the row by their
 * seconds, not by the clock, so an hour inside a segment lies in proportion within its block, and
 * an hour that falls where nothing was recorded (between two segments) lies in the gap between
 * their blocks. Hours before the first segment's start or after the last one's end have no place.
 */
export function hourTicks(segments: TimelineTrigger[], widths: number[], gap = 4): HourTick[] {
	if (segments.length === 0) return [];
	const starts = segments.map((s) => new Date(s.dateFrom).getTime());
	const ends = segments.map((s) => new Date(s.dateTo).getTime());
	const lefts: number[] = [];
	let left = 0;
	for (const width of widths) {
		lefts.push(left);
		left += width + gap;
	}
	const first = new Date(starts[0]);
	let hour = new Date(first.getFullYear(), first.getMonth(), first.getDate(), first.getHours());
	if (hour.getTime() < starts[0]) hour = new Date(hour.getTime() + 3_600_000);
	const ticks: HourTick[] = [];
	const last = ends[ends.length - 1];
	let i = 0;
	for (let t = hour.getTime(); t <= last; t += 3_600_000) {
		while (i < segments.length - 1 && t >= ends[i] && t >= starts[i + 1]) i++;
		// Here t lies inside segment i, or after its end and before the next one's start.
		const x =
			t <= ends[i]
				? lefts[i] + (ends[i] > starts[i] ? (widths[i] * (t - starts[i])) / (ends[i] - starts[i]) : 0)
				: lefts[i] + widths[i] + gap / 2;
		ticks.push({ x, at: new Date(t) });
	}
	return ticks;
}

/**
 * Where each tick's label goes (its left edge, px), or null where it is not shown: a label is
 * centred on its tick but kept whole inside the row, and shown only at least `spacing` px clear of
 * the last one shown, from the left; `measure` gives a label's width in px.
 */
export function placeLabels(
	ticks: HourTick[],
	labels: string[],
	rowWidth: number,
	measure: (text: string) => number,
	spacing = 8
): (number | null)[] {
	let lastRight = -Infinity;
	return ticks.map((tick, i) => {
		const width = measure(labels[i]);
		if (width > rowWidth) return null;
		const left = Math.min(Math.max(0, tick.x - width / 2), rowWidth - width);
		if (left < lastRight + spacing) return null;
		lastRight = left + width;
		return left;
	});
}
