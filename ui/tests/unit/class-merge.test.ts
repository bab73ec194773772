import { describe, expect, it } from 'vitest';
import { createTailwindMerge, getDefaultConfig, twMerge } from 'tailwind-merge';
import { CLASS_GROUPS } from '../../src/lib/class-groups';
import { cn } from '../../src/lib/utils';

// Every word of the sources that the full class merging takes for a utility class: the classes
// that can reach `cn` (it only ever merges classes written in these files).
const sources = import.meta.glob('../../src/**/*.{svelte,ts}', { query: '?raw', import: 'default', eager: true });
const words = new Set(Object.values(sources).flatMap((text) => String(text).split(/[\s'"`]+/)));
const classes = [...words].filter((word) => word !== '' && twMerge(`${word} ${word}`) === word);

describe('class merging', { timeout: 60_000 }, () => {
	it('knows exactly the groups of the classes in the sources', () => {
		const all = getDefaultConfig().classGroups;
		const used = Object.keys(all).filter((group) => {
			const alone = createTailwindMerge(() => ({ ...getDefaultConfig(), classGroups: { [group]: all[group as keyof typeof all] } }));
			return classes.some((word) => alone(`${word} ${word}`) === word);
		});
		expect(classes.length).toBeGreaterThan(100);
		expect([...CLASS_GROUPS]).toEqual(used);
	});

	it('merges the classes of the sources as the full set of groups does', () => {
		expect(cn(classes.join(' '))).toBe(twMerge(classes.join(' ')));
		expect(cn([...classes].reverse().join(' '))).toBe(twMerge([...classes].reverse().join(' ')));
		for (const a of classes) for (const b of classes) if (cn(a, b) !== twMerge(a, b)) expect(cn(a, b), `${a} ${b}`).toBe(twMerge(a, b));
	});
});
