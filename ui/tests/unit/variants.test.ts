import { describe, expect, it } from 'vitest';
import { tv } from 'tailwind-variants';
import { badgeVariants } from '../../src/lib/components/ui/badge';
import { buttonVariants } from '../../src/lib/components/ui/button';
import { cn } from '../../src/lib/utils';

// Every choice of variants, the defaults included (a kind left out).
function choices(kinds: Record<string, Record<string, string>>): Record<string, string | undefined>[] {
	return Object.entries(kinds).reduce<Record<string, string | undefined>[]>(
		(made, [kind, options]) => made.flatMap((choice) => [undefined, ...Object.keys(options)].map((option) => ({ ...choice, [kind]: option }))),
		[{}]
	);
}

describe('component variants', () => {
	// The classes the components had from tailwind-variants, as the call sites use them: alone and
	// merged with a caller's classes.
	it.each([
		['button', buttonVariants],
		['badge', badgeVariants]
	])('%s: every choice gives the classes it had', (_, made) => {
		const classesOf = made as unknown as ((choice: Record<string, string | undefined>) => string) & typeof made;
		const before = tv(classesOf.config as never) as unknown as (choice: Record<string, string | undefined>) => string;
		for (const choice of choices(classesOf.config.variants)) {
			expect(classesOf(choice), JSON.stringify(choice)).toBe(before(choice));
			expect(cn(classesOf(choice), 'size-7 p-0 justify-start'), JSON.stringify(choice)).toBe(cn(before(choice), 'size-7 p-0 justify-start'));
		}
	});
});
