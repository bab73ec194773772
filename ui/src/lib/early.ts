// Commands sent before the page that needs their answers is mounted: the current route's first
// data calls go out as soon as the script runs, and the page, when it sends the same command with
// the same arguments, takes that call's answer instead of asking again. Each early call is taken
// once; one that nobody took within a few seconds is dropped, and the page then asks as usual.
// A command that may change the data (anything but a select_, check_ or plugin: command) drops
// every kept call, so no page is shown an answer from before its own change.

const MAX_AGE_MS = 10_000;

interface Early {
	promise: Promise<unknown>;
	at: number;
}

const started = new Map<string, Early>();
let starting = false;

const keyOf = (name: string, args: Record<string, unknown>) => `${name} ${JSON.stringify(args)}`;
const fresh = (early: Early) => performance.now() - early.at <= MAX_AGE_MS;
const onlyReads = (name: string) => /^(select_|check_|plugin:)/.test(name);

/**
 * Sends the commands that `calls` sends (functions of commands.ts, so the arguments are the ones
 * the pages use) and keeps each call for the page. A call already kept, and still fresh, is not
 * sent again. Failures are left for the page that takes the call.
 */
export function startEarly(calls: () => Promise<unknown>[]): void {
	starting = true;
	try {
		for (const call of calls()) call.catch(() => {});
	} finally {
		starting = false;
	}
}

/**
 * Keeps a call that was sent before this script ran (by the page's start script in app.html, at
 * `at` on the page's clock), to be taken like the calls `startEarly` sends.
 */
export function keepEarly(name: string, args: Record<string, unknown>, promise: Promise<unknown>, at: number): void {
	promise.catch(() => {});
	started.set(keyOf(name, args), { promise, at });
}

/** The kept call of this command and these arguments (taken away), else what `send` sends now. */
export function early<T>(name: string, args: Record<string, unknown>, send: () => Promise<T>): Promise<T> {
	const key = keyOf(name, args);
	const kept = started.get(key);
	if (starting) {
		if (kept && fresh(kept)) return kept.promise as Promise<T>;
		const promise = send();
		promise.catch(() => {});
		started.set(key, { promise, at: performance.now() });
		return promise;
	}
	if (kept) {
		started.delete(key);
		if (fresh(kept)) return kept.promise as Promise<T>;
	} else if (!onlyReads(name)) {
		started.clear();
	}
	return send();
}

/** Settles once every call kept (and fresh) at this moment has settled; none of them is taken. */
export function keptCallsSettled(): Promise<unknown> {
	return Promise.allSettled([...started.values()].filter(fresh).map((kept) => kept.promise));
}
