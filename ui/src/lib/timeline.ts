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

/** Whether `label` fits a block `width` px wide in full; a label that would be cut is not shown. */
export const labelFits = (label: string, width: number) => label.length * LABEL_CHAR_PX + LABEL_SPARE_PX <= width;
