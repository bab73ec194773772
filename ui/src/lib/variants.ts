import { cn } from '$lib/utils';

// A component's classes by variant: its base classes, then the classes of each chosen (or default)
// variant, merged so that a later class wins over an earlier one of the same utility. Each
// combination is merged once and then read from a table.

type Choices = Record<string, Record<string, string>>;

/** The variant of each kind a caller may choose; a kind left out takes its default. */
export type Choice<V extends Choices> = { [K in keyof V]?: keyof V[K] & string };

/** The choice a function made by `variants` takes. */
export type VariantProps<F> = F extends { config: VariantConfig<infer V> } ? Choice<V> : never;

export interface VariantConfig<V extends Choices> {
	base: string;
	variants: V;
	defaultVariants: { [K in keyof V]: keyof V[K] & string };
}

/** The classes of a choice of variants; `config` is what they are made from. */
export function variants<V extends Choices>(
	config: VariantConfig<V>
): ((choice?: Choice<V>) => string) & { config: VariantConfig<V> } {
	const kinds = Object.keys(config.variants) as (keyof V & string)[];
	const made = new Map<string, string>();
	const classesOf = (choice: Choice<V> = {}) => {
		const picked = kinds.map((kind) => choice[kind] ?? config.defaultVariants[kind]);
		const key = picked.join(' ');
		let classes = made.get(key);
		if (classes === undefined) {
			classes = cn(config.base, ...kinds.map((kind, i) => config.variants[kind][picked[i]]));
			made.set(key, classes);
		}
		return classes;
	};
	return Object.assign(classesOf, { config });
}
