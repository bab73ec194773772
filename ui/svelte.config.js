import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// Every page is an empty shell that the client fills in; the pages with a parameter are
		// served the fallback (the shell answers unknown paths with index.html as well).
		adapter: adapter({ pages: 'build', assets: 'build', fallback: '200.html', precompress: false, strict: true }),
		// Absolute asset paths: the entry page is also served for nested unknown paths such as
		// /categories/5, where relative "./_app" links would point into the wrong folder.
		paths: { relative: false },
		version: { pollInterval: 0 },
		// One script and one style sheet for the whole application: a page's first data call then
		// waits for one file, not for a waterfall of dozens of chunks that each import the next.
		output: { bundleStrategy: 'single' }
	}
};

export default config;
