// Code that the first view does not draw (a calendar, a picker, the toasts): it is not in the
// application's first script but in a chunk of its own, fetched the first time a stand-in for it
// is drawn, and fetched for every such part once the first view has its data, is drawn and the
// page is idle, so that opening one seldom waits. Once there, a stand-in draws the part at once.

/** Loads a module's default export once; `current` holds it when it is there. */
export class Deferred<T> {
	current = $state<T | null>(null);
	#started: Promise<T> | null = null;
	readonly #load: () => Promise<{ default: T }>;

	constructor(load: () => Promise<{ default: T }>) {
		this.#load = load;
		parts.push(this);
	}

	load(): Promise<T> {
		this.#started ??= this.#load().then(
			(module) => (this.current = module.default),
			(error) => {
				// A failed fetch is tried again at the next use.
				this.#started = null;
				throw error;
			}
		);
		return this.#started;
	}
}

const parts: Deferred<unknown>[] = [];
// How long after the first view's answers the page is left to draw them before anything is fetched.
const SETTLE_MS = 500;

/** The time after the first frame when the main thread has nothing to do (or a timeout). */
export function whenIdle(run: () => void, timeout = 1000): void {
	requestAnimationFrame(() =>
		setTimeout(() => {
			if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout });
			else setTimeout(run, 50);
		}, 0)
	);
}

/**
 * Fetches every deferred part, and then calls `more`, once `drawn` has settled (the first view's
 * data is in; at the latest after `wait` ms), the page has had a moment to draw it and is idle: fetched
 * earlier, they would be compiled and run while the first view's answers are being drawn.
 */
export function preloadWhenIdle(drawn: Promise<unknown>, more: () => void = () => {}, wait = 3000): void {
	let timer: ReturnType<typeof setTimeout> | undefined;
	const late = new Promise((done) => (timer = setTimeout(done, wait)));
	void Promise.race([drawn, late])
		.catch(() => {})
		.then(() => {
			clearTimeout(timer);
			// The answers are drawn over the next frames (a chart once it has its width, say).
			setTimeout(
				() =>
					whenIdle(() => {
						for (const part of parts) part.load().catch(() => {});
						more();
					}),
				SETTLE_MS
			);
		});
}
