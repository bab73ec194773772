// A long list drawn in two steps: the rows that can be in view at once first, with the rest of the
// page, and every row from the frame after that one is painted. The first paint of a page then
// lays out and draws a few dozen rows rather than hundreds that sit below the fold of a scrolled
// box; later lists (new figures, another filter) are drawn whole at once.
export class Progressive<T> {
	#whole = $state(false);
	// Set by the first list with rows; only a long one is cut, until the timer below.
	#started = false;
	#cut = false;
	readonly #source: () => T[];
	readonly #first: number;

	constructor(source: () => T[], first: number) {
		this.#source = source;
		this.#first = first;
	}

	get items(): T[] {
		const all = this.#source();
		if (!this.#started && all.length > 0) {
			this.#started = true;
			this.#cut = all.length > this.#first;
			// The animation frame comes before that frame's paint; the task after it, after the paint.
			if (this.#cut) requestAnimationFrame(() => setTimeout(() => (this.#whole = true), 0));
		}
		return this.#cut && !this.#whole ? all.slice(0, this.#first) : all;
	}
}
