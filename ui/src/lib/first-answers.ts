// The opening page's answers, read before the page is made: the calls went out with the page's start
// script, and their answers are normally in while the application's script is still being compiled,
// but their bodies are read in tasks of their own, which would wait behind the first mount. A page that
// waits here for them is made once, with its data, instead of empty and then again with its figures;
// answers that are not in within `limit` ms are waited for by the page as before.
import { firstCallsAnswered } from './first-calls';

export function firstAnswersRead(limit: number): Promise<void> {
	return new Promise((resolve) => {
		const timer = setTimeout(resolve, limit);
		void firstCallsAnswered().then(() => {
			clearTimeout(timer);
			resolve();
		});
	});
}
