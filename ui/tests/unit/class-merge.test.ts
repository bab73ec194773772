import { describe, expect, it } from 'vitest';
import { twMerge } from 'tailwind-merge';
import { classesIn, classTableModule } from '../../class-table.js';
import { cn } from '../../src/lib/utils';

// Every word of the sources that the full class merging takes for a utility class: the classes
// that can reach `cn` (it only ever merges classes written in these files).
const sources = import.meta.glob(['../../src/**/*.{svelte,ts}', '!../../src/lib/class-table.ts'], {
	query: '?raw',
	import: 'default',
	eager: true
});
const texts = Object.values(sources).map(String);
const classes: string[] = classesIn(texts);
const written = import.meta.glob('../../src/lib/class-table.ts', { query: '?raw', import: 'default', eager: true });

describe('class merging', { timeout: 60_000 }, () => {
	it('has the table of the classes in the sources', () => {
		expect(classes.length).toBeGreaterThan(100);
		expect(Object.values(written)[0], 'src/lib/class-table.ts is out of date: run `node class-table.js` in ui/').toBe(classTableModule(texts));
	});

	it('merges the classes of the sources as the full set of groups does', () => {
		expect(cn(classes.join(' '))).toBe(twMerge(classes.join(' ')));
		expect(cn([...classes].reverse().join(' '))).toBe(twMerge([...classes].reverse().join(' ')));
		for (const a of classes) for (const b of classes) if (cn(a, b) !== twMerge(a, b)) expect(cn(a, b), `${a} ${b}`).toBe(twMerge(a, b));
	});

	it('merges variants, important and postfix modifiers of these classes as the full set does', () => {
		const modified = classes.flatMap((name) => [`hover:${name}`, `md:hover:${name}`, `${name}!`, `data-[state=open]:${name}`]);
		for (const list of [modified, [...modified].reverse()]) expect(cn(list.join(' '))).toBe(twMerge(list.join(' ')));
		for (const [a, b] of [
			['bg-black/50', 'bg-background'],
			['text-sm/6', 'leading-none'],
			['-mt-2', 'mt-4'],
			['px-2 py-1', 'p-3'],
			['p-3', 'px-2 py-1']
		])
			expect(cn(a, b), `${a} ${b}`).toBe(twMerge(a, b));
	});
});
