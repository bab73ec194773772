import { firstAnswersRead } from '$lib/first-answers';
import type { PageLoad } from './$types';

export const load: PageLoad = async () => {
	await firstAnswersRead(150);
};
