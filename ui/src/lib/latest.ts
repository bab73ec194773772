// Applies only the answer of the latest request of one kind: an older answer that arrives after a
// newer request was made would otherwise show, say, the previous day's figures under today's heading.
export function latest() {
	let sequence = 0;
	return <T>(request: Promise<T>, apply: (value: T) => void, fail: (error: unknown) => void = console.error) => {
		const mine = ++sequence;
		request.then(
			(value) => {
				if (mine === sequence) apply(value);
			},
			(error) => {
				if (mine === sequence) fail(error);
			}
		);
	};
}

/** Whether two answers carry the same data: an unchanged answer is not applied, so nothing redraws. */
export function sameData(a: unknown, b: unknown): boolean {
	return JSON.stringify(a) === JSON.stringify(b);
}
