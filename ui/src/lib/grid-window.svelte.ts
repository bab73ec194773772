// Which rows of a grid of cards a scrolled box shows: those, and a few on either side, are drawn;
// a spacer above and below the drawn rows holds the height of the others. The box is the element
// the grid stands in. Nothing is measured while the cards are first laid out: a row is taken to
// be `pitch` high (its gap to the next included) and the box `boxGuess` high until the first
// scroll measures a card and a resize observer tells the box's height (that comes after the first
// layout, before the first paint). The focus moving to a card in the first or last drawn rows
// draws the rows beyond it at once, so that Tab walks through every card.
import type { Attachment } from 'svelte/attachments';

const OVERSCAN = 3;

export class GridWindow {
	#pitch = $state(0);
	#gap: number;
	#offset = 0;
	#scrollTop = $state(0);
	#boxHeight = $state(0);
	#measured = false;
	readonly #count: () => number;
	readonly #columns: number;
	readonly #cardSelector: string;

	/**
	 * `count` gives the number of cards, `columns` their number per row, `cardSelector` finds a drawn
	 * card; `rowHeight` and `gap` (px) are the first guesses of a row's height and the gap between two.
	 */
	constructor(count: () => number, columns: number, cardSelector: string, rowHeight: number, gap: number, boxGuess: number) {
		this.#count = count;
		this.#columns = columns;
		this.#cardSelector = cardSelector;
		this.#pitch = rowHeight + gap;
		this.#gap = gap;
		this.#boxHeight = boxGuess;
	}

	get #rows() {
		return Math.ceil(this.#count() / this.#columns);
	}
	get #top() {
		return Math.max(0, this.#scrollTop - this.#offset);
	}
	/** The first drawn row, and the row after the last. */
	get first() {
		return Math.max(0, Math.floor(this.#top / this.#pitch) - OVERSCAN);
	}
	get end() {
		return Math.min(this.#rows, Math.ceil((this.#top + this.#boxHeight) / this.#pitch) + OVERSCAN);
	}
	/** The drawn cards' indexes: [from, to). */
	get from() {
		return this.first * this.#columns;
	}
	get to() {
		return Math.min(this.#count(), this.end * this.#columns);
	}
	/**
	 * The height of the spacer that stands for the rows above the first drawn one (a row of the grid
	 * itself, so less the gap after it), and of the one below the last; 0 when there are none.
	 */
	get above() {
		return this.first > 0 ? this.first * this.#pitch - this.#gap : 0;
	}
	get below() {
		const rows = this.#rows - this.end;
		return rows > 0 ? rows * this.#pitch - this.#gap : 0;
	}

	/** Attachment of the grid: follows its box's scrolling and height, and the focus among its cards. */
	grid: Attachment<HTMLElement> = (grid) => {
		const box = grid.parentElement;
		if (!box) return;
		const scrolled = () => {
			if (!this.#measured) this.#measure(grid, box);
			this.#scrollTop = box.scrollTop;
		};
		const focused = (event: FocusEvent) => {
			const card = (event.target as Element).closest(this.#cardSelector);
			if (!card) return;
			if (!this.#measured) this.#measure(grid, box);
			const row = this.first + Math.floor([...grid.querySelectorAll(this.#cardSelector)].indexOf(card) / this.#columns);
			// Where the browser is scrolling the card to: the rows around it are drawn now.
			const top = this.#offset + row * this.#pitch;
			if (top < this.#scrollTop) this.#scrollTop = top;
			else if (top + this.#pitch > this.#scrollTop + this.#boxHeight) this.#scrollTop = top + this.#pitch - this.#boxHeight;
		};
		const observer = new ResizeObserver(([entry]) => (this.#boxHeight = entry.borderBoxSize[0]?.blockSize ?? entry.contentRect.height));
		observer.observe(box);
		box.addEventListener('scroll', scrolled, { passive: true });
		grid.addEventListener('focusin', focused);
		return () => {
			observer.disconnect();
			box.removeEventListener('scroll', scrolled);
			grid.removeEventListener('focusin', focused);
		};
	};

	#measure(grid: HTMLElement, box: HTMLElement) {
		const card = grid.querySelector(this.#cardSelector);
		if (!card) return;
		const first = this.first;
		this.#gap = parseFloat(getComputedStyle(grid).rowGap) || 0;
		const { top, height } = card.getBoundingClientRect();
		this.#pitch = height + this.#gap;
		// Where the first row would stand in the box's scrolled content.
		this.#offset = top - box.getBoundingClientRect().top - box.clientTop + box.scrollTop - first * this.#pitch;
		this.#measured = true;
	}
}
