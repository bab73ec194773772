// Several requests made together, answered together: one change of the page for all of them, so
// the page is laid out and drawn once rather than once per answer.

export type Answers<T extends Record<string, Promise<unknown>>> = { [K in keyof T]?: Awaited<T[K]> };

/** Waits for every request; a failed one is left out (logged), so what it feeds keeps its value. */
export async function together<T extends Record<string, Promise<unknown>>>(requests: T): Promise<Answers<T>> {
	const keys = Object.keys(requests) as (keyof T)[];
	const settled = await Promise.allSettled(keys.map((key) => requests[key]));
	const answers: Answers<T> = {};
	settled.forEach((result, i) => {
		if (result.status === 'fulfilled') answers[keys[i]] = result.value as Awaited<T[keyof T]>;
		else console.error(result.reason);
	});
	return answers;
}
