import type { Plugin } from 'vite';

// The pages a window or a browser opens on: their code, with their layouts', is in the first
// script, so that nothing waits for a second file before they draw. Every other page comes as a
// chunk of its own.
export const FIRST_VIEW = ['/(app)', '/(app)/reports', '/(app)/categories/[id]'];

// The application's script is one file (`bundleStrategy: 'single'`), in which the framework puts
// every dynamically imported module too. Here the output keeps dynamic imports as chunks of their
// own, for the parts that are drawn only when opened (src/lib/deferred.svelte.ts), and the route
// table imports the first view's pages statically, so that they stay in the first script.
export function firstViewInOneScript(): Plugin {
	return {
		name: 'ostrel:first-view-in-one-script',
		apply: 'build',
		transform(code, id) {
			if (!id.endsWith('/generated/client-optimized/app.js')) return;
			return { code: firstViewStatic(code), map: null };
		},
		outputOptions(options) {
			if (options.inlineDynamicImports) return { ...options, inlineDynamicImports: false };
		}
	};
}

/**
 * The framework's route table (its generated app.js) with the first view's nodes imported
 * statically; the other nodes stay dynamic imports. Throws when the table is not of the form read here.
 */
export function firstViewStatic(code: string, routes: string[] = FIRST_VIEW): string {
	// The root layout and the error page (0 and 1) are loaded at every start; each first-view
	// route's entry in the route table names its page and its layouts.
	const first = new Set(['0', '1']);
	for (const route of routes) {
		const entry = new RegExp(`"${route.replace(/[()[\]/]/g, '\\$&')}": \\[(\\d+),\\[([\\d,]*)\\]`).exec(code);
		if (!entry) throw new Error(`the route table has no entry for ${route}: has its form changed?`);
		for (const node of [entry[1], ...entry[2].split(',')]) if (node) first.add(node);
	}
	let found = 0;
	const table = code.replace(/\(\) => import\('\.\/nodes\/(\d+)'\)/g, (call, node: string) => {
		if (!first.has(node)) return call;
		found += 1;
		return `() => Promise.resolve(first_view_node_${node})`;
	});
	if (found !== first.size) throw new Error(`the route table loads ${found} of the ${first.size} first-view nodes: has its form changed?`);
	const imports = [...first].map((node) => `import * as first_view_node_${node} from './nodes/${node}';`);
	return `${imports.join('\n')}\n${table}`;
}
