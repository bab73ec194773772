// The ping of a small dot: a ripple that grows and fades in a few steps, then rests. It is driven
// by timers, not by an endless CSS animation: a web view drawn without a GPU runs a running
// animation on every display frame, even while nothing in it changes, whereas this draws only its
// steps (five in four seconds) and nothing at all between two ripples.

export const PING_STEPS = 4;
export const PING_STEP_MS = 200;
export const PING_REST_MS = 3200;

/** The ripple's look at step `k` of `PING_STEPS`: from the dot's size to twice it, fading out. */
export function pingFrame(k: number): { scale: number; opacity: number } {
	const t = Math.min(Math.max(k / PING_STEPS, 0), 1);
	return { scale: 1 + t, opacity: 0.75 * (1 - t) };
}

/** Runs the ripple on `node` unless the user asked for reduced motion; returns the stop. */
export function ping(node: HTMLElement): () => void {
	let timer: ReturnType<typeof setTimeout> | null = null;
	const reduced = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;
	const show = (k: number) => {
		const { scale, opacity } = pingFrame(k);
		node.style.transform = `scale(${scale})`;
		node.style.opacity = String(opacity);
	};
	const step = (k: number) => {
		show(k);
		timer = setTimeout(() => step(k < PING_STEPS ? k + 1 : 0), k < PING_STEPS ? PING_STEP_MS : PING_REST_MS);
	};
	const halt = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
		show(PING_STEPS);
	};
	const follow = () => {
		if (reduced?.matches) halt();
		else if (timer === null) step(0);
	};
	reduced?.addEventListener('change', follow);
	follow();
	return () => {
		reduced?.removeEventListener('change', follow);
		halt();
	};
}
