// The ping of a small dot: a ripple of faint rings around it in a few steps, then a rest. It is
// driven by timers, not by an endless CSS animation: a web view drawn without a GPU runs a running
// animation on every display frame, even while nothing in it changes, whereas this draws only its
// steps and nothing at all between two ripples.
//
// Each ring is drawn at its own fixed size; a step only changes which ring is seen and how
// strongly (its opacity). The engine lays the page out again after a change of size (a transform)
// of something drawn without a GPU; a change of opacity only redraws the few pixels of the ring.

// Each step costs the web view a whole drawing round (however few pixels change), so the ripple
// has as few as can still be seen: one ring shown and the step that clears it, once every four
// seconds. The rest of the code and its tests take any number of rings.
export const PING_RINGS = 1;
/** How long each ring is seen; long enough to catch the eye. */
export const PING_STEP_MS = 400;
/** From the last ring's clearing to the next ripple. */
export const PING_REST_MS = 4000 - PING_RINGS * PING_STEP_MS;

/** Ring `k` of `PING_RINGS`: from just past the dot's size to nearly twice it, fading out. */
export function pingFrame(k: number): { scale: number; opacity: number } {
	const t = (Math.min(Math.max(k, 0), PING_RINGS - 1) + 1) / (PING_RINGS + 1);
	return { scale: 1 + t, opacity: 0.75 * (1 - t) };
}

/** The fixed look of ring `k` as an inline style, drawn unseen until the ripple reaches it. */
export function ringStyle(k: number): string {
	return `transform: scale(${pingFrame(k).scale}); opacity: 0`;
}

/**
 * Runs the ripple over `rings` (drawn with `ringStyle`, smallest first) unless the user asked for
 * reduced motion; returns the stop.
 */
export function ping(rings: HTMLElement[]): () => void {
	let timer: ReturnType<typeof setTimeout> | null = null;
	let seen: number | null = null;
	const reduced = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;
	// Shows ring `k` alone, or none for `null`.
	const show = (k: number | null) => {
		if (seen !== null && seen !== k) rings[seen].style.opacity = '0';
		if (k !== null) rings[k].style.opacity = String(pingFrame(k).opacity);
		seen = k;
	};
	const step = (k: number) => {
		const last = k >= rings.length;
		show(last ? null : k);
		timer = setTimeout(() => step(last ? 0 : k + 1), last ? PING_REST_MS : PING_STEP_MS);
	};
	const halt = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
		show(null);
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
