// A request that a page's load sends (or takes from the opening calls) and hands to the page, with its
// answer when that is already in: the page then starts from the answer, instead of drawing its loading
// signs and replacing them with the figures at once; an answer still under way is waited for by the page.

export interface Handed<T> {
	promise: Promise<T>;
	/** Set when the request had been answered by the time it was handed over. */
	answer?: { value: T };
}

/** `request` and its answer if it is in once the answers already read have been passed on (a task later). */
export async function handOver<T>(request: Promise<T>): Promise<Handed<T>> {
	const handed: Handed<T> = { promise: request };
	request.then(
		(value) => (handed.answer = { value }),
		() => {}
	);
	await new Promise((resolve) => setTimeout(resolve, 0));
	return handed;
}
