// Saves one value at a time, always the latest: a value set while a save is under way waits for it
// and replaces any value still waiting, so a burst of edits ends with the last one stored and a
// slow answer can never overwrite a newer save. A failure is reported only when no newer value
// waits to be saved (which would make it moot).
export interface SerialSaver<T> {
	save(value: T): void;
	/** Resolves once nothing is being saved or waiting. */
	settled(): Promise<void>;
}

export function serialSaver<T>(store: (value: T) => Promise<void>, failed: (error: unknown, value: T) => void): SerialSaver<T> {
	let waiting: { value: T } | null = null;
	let running: Promise<void> | null = null;

	async function drain() {
		while (waiting) {
			const { value } = waiting;
			waiting = null;
			try {
				await store(value);
			} catch (error) {
				if (!waiting) failed(error, value);
			}
		}
		running = null;
	}

	return {
		save(value: T) {
			waiting = { value };
			running ??= drain();
		},
		settled: () => running ?? Promise.resolve()
	};
}
