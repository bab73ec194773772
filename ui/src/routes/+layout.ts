import { Store } from '$lib/bridge';
import type { LayoutLoad } from './$types';

// Pages are empty shells prepared at build time; the client renders everything.
export const prerender = true;
export const ssr = false;
export const trailingSlash = 'never';

// One handle on the settings store for the life of the page.
let persistentStore: Store | undefined;

export const load: LayoutLoad = () => {
	persistentStore ??= new Store('.settings');
	return { persistentStore };
};
