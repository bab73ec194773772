// Runs a refresh at most once per `spacing` ms while changes keep coming, and always once after
// the last of them: the first change of a quiet stretch runs at once, later ones wait for the
// stretch to end and are then run together. Only timers are used, no clock readings.

export interface Coalescer {
	/** A change that can wait: runs at once after a quiet stretch, else once the stretch ends. */
	soon(): void;
	/** A change to show at once; a waiting run is folded into it. */
	now(): void;
	/** Runs a waiting change at once (the user looks again); nothing when none waits. */
	flush(): void;
	/** Drops a waiting change and the timer. */
	stop(): void;
}

export function coalescer(run: () => void, spacing: number): Coalescer {
	let timer: ReturnType<typeof setTimeout> | null = null;
	let waiting = false;
	const quiet = () => {
		timer = null;
		if (!waiting) return;
		waiting = false;
		go();
	};
	const go = () => {
		if (timer !== null) clearTimeout(timer);
		waiting = false;
		timer = setTimeout(quiet, spacing);
		run();
	};
	return {
		soon: () => {
			if (timer === null) go();
			else waiting = true;
		},
		now: go,
		flush: () => {
			if (waiting) go();
		},
		stop: () => {
			if (timer !== null) clearTimeout(timer);
			timer = null;
			waiting = false;
		}
	};
}
