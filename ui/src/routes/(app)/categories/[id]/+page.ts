import { firstAnswersRead } from '$lib/first-answers';
import type { PageLoad } from './$types';

// One page per id, rendered on the client; the id stays text ("null" is a valid category id).
export const prerender = false;

export const load: PageLoad = async ({ params }) => {
	await firstAnswersRead(150);
	return { id: params.id };
};
