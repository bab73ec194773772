import { describe, expect, it } from 'vitest';
import { firstViewStatic } from '../../first-view';

// The form of the framework's generated route table.
const TABLE = `export const nodes = [
	() => import('./nodes/0'),
	() => import('./nodes/1'),
	() => import('./nodes/2'),
	() => import('./nodes/3'),
	() => import('./nodes/4'),
	() => import('./nodes/5'),
	() => import('./nodes/6')
];

export const dictionary = {
		"/(app)": [3,[2]],
		"/(app)/categories/[id]": [5,[2]],
		"/(app)/settings": [6,[2]],
		"/macos/accessibility": [4]
	};
`;

describe('the route table of the first script', () => {
	it('imports the first-view pages, their layouts and the error page statically, and leaves the others dynamic', () => {
		const code = firstViewStatic(TABLE, ['/(app)', '/(app)/categories/[id]']);
		for (const node of ['0', '1', '2', '3', '5']) {
			expect(code).toContain(`import * as first_view_node_${node} from './nodes/${node}';`);
			expect(code).toContain(`() => Promise.resolve(first_view_node_${node})`);
			expect(code).not.toContain(`import('./nodes/${node}')`);
		}
		for (const node of ['4', '6']) {
			expect(code).toContain(`() => import('./nodes/${node}')`);
			expect(code).not.toContain(`first_view_node_${node}`);
		}
	});

	it.each([
		['a route the table lacks', TABLE, ['/(app)/reports']],
		['a node the table does not load', TABLE.replace("() => import('./nodes/5'),", ''), ['/(app)/categories/[id]']],
		['a table of another form', TABLE.replaceAll('() => import(', '() => load('), ['/(app)']]
	])('refuses %s', (_, table, routes) => {
		expect(() => firstViewStatic(table, routes)).toThrow(/has its form changed/);
	});
});
