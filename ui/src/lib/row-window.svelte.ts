// Which rows of a long list of rows of one height a scrolled box shows: only those, and a few on
// either side, are drawn; padding above and below holds the rest of the list's height. Nothing is
// measured while the rows are first laid out: a row is taken to be `rowHeight` high (its gap to
// the next included) until the first scroll measures one, and the box as high as its given share
// of the window until a resize observer tells its height (which it does after the first layout,
// before that frame is painted: a box taken too low gets its other rows before anyone sees it). The focus moving to a drawn row out of view scrolls it into
// view; the rows around it are drawn at once, before the scroll event (which comes only with the
// next frame), so that Tab walks on through every row however fast it is pressed.
import type { Attachment } from 'svelte/attachments';
import { clientSize } from './client-size';

const OVERSCAN = 8;

export class RowWindow {
	#rowHeight = $state(0);
	#scrollTop = $state(0);
	#boxHeight = $state(0);
	#measured = false;
	readonly #count: () => number;
	readonly #gap: number;
	readonly #rowSelector: string;
	readonly #boxShare: number;

	/**
	 * `count` gives the number of rows, `rowSelector` finds a drawn row inside the box, `gap` is the
	 * space between two rows (px), `rowHeight` the first guess of a row's height with its gap, and
	 * `boxShare` the first guess of the box's height as a share of the window's.
	 */
	constructor(count: () => number, rowSelector: string, rowHeight: number, gap = 0, boxShare = 1) {
		this.#count = count;
		this.#rowSelector = rowSelector;
		this.#rowHeight = rowHeight;
		this.#gap = gap;
		this.#boxShare = boxShare;
	}

	get #box() {
		return this.#boxHeight || window.innerHeight * this.#boxShare;
	}

	get first() {
		return Math.max(0, Math.floor(this.#scrollTop / this.#rowHeight) - OVERSCAN);
	}
	get end() {
		return Math.min(this.#count(), Math.ceil((this.#scrollTop + this.#box) / this.#rowHeight) + OVERSCAN);
	}
	/** The height of the rows above the first drawn one, and below the last. */
	get above() {
		return this.first * this.#rowHeight;
	}
	get below() {
		return Math.max(0, this.#count() - this.end) * this.#rowHeight;
	}

	/** The box's scroll handler. */
	scrolled = (event: Event) => {
		const box = event.currentTarget as HTMLElement;
		if (!this.#measured) {
			const row = box.querySelector(this.#rowSelector);
			const height = row?.getBoundingClientRect().height;
			if (height) {
				this.#rowHeight = height + this.#gap;
				this.#measured = true;
			}
		}
		this.#scrollTop = box.scrollTop;
	};

	/** The box's focusin handler: draws the rows around the focused one, where it is being scrolled to. */
	focused = (event: FocusEvent) => {
		const box = event.currentTarget as HTMLElement;
		const row = (event.target as Element).closest(this.#rowSelector);
		if (!row) return;
		const index = this.first + [...box.querySelectorAll(this.#rowSelector)].indexOf(row);
		const top = index * this.#rowHeight;
		const height = this.#box;
		if (top < this.#scrollTop) this.#scrollTop = top;
		else if (top + this.#rowHeight > this.#scrollTop + height) this.#scrollTop = top + this.#rowHeight - height;
	};

	/** Attachment of the box: its height. */
	box: Attachment<HTMLElement> = clientSize((_, height) => (this.#boxHeight = height));
}
