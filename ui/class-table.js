// Writes src/lib/class-table.ts: the class merging table of the classes written in the sources.
// `node class-table.js` after adding classes; a unit test says when the table is out of date.
//
// The full class merging builds a lookup of every utility it knows at its first call, which took
// tens of milliseconds of each page's start. The table holds instead each class of the sources
// (without its variants) under the group the full lookup gives it, and the conflicts between the
// groups used, so that a merge made from it merges these classes exactly as the full one does.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createTailwindMerge, getDefaultConfig, twMerge } from 'tailwind-merge';

/** The words of the sources that the full class merging takes for utility classes. */
export function classesIn(texts) {
	const words = new Set(texts.flatMap((text) => text.split(/[\s'"`]+/)));
	return [...words].filter((word) => word !== '' && twMerge(`${word} ${word}`) === word).sort();
}

/** The merging table (a tailwind-merge configuration without theme) for these classes. */
export function classTable(classes) {
	const full = getDefaultConfig();
	// The names the full merging looks its groups up by, for each class: its base name, and
	// that name without its postfix modifier (`bg-black` of `bg-black/50`) when it has one.
	const parsed = [];
	const parse = createTailwindMerge(() => ({
		...full,
		experimentalParseClassName: ({ className, parseClassName }) => {
			parsed.push(parseClassName(className));
			return parseClassName(className);
		}
	}));
	for (const name of classes) parse(name);
	const names = new Set();
	for (const { baseClassName, maybePostfixModifierPosition } of parsed) {
		if (baseClassName.startsWith('[') && baseClassName.endsWith(']')) continue; // not looked up
		names.add(baseClassName);
		if (maybePostfixModifierPosition) names.add(baseClassName.substring(0, maybePostfixModifierPosition));
	}
	// The full lookup's group of a name: the one group whose conflict with a sentinel class
	// removes that class in front of the name.
	const sentinel = '__sentinel';
	const asIs = ({ className }) => ({ modifiers: [], hasImportantModifier: false, baseClassName: className, maybePostfixModifierPosition: undefined });
	const probes = Object.keys(full.classGroups).map((group) => [
		group,
		createTailwindMerge(() => ({
			...full,
			classGroups: { ...full.classGroups, [sentinel]: [sentinel] },
			conflictingClassGroups: { [group]: [sentinel] },
			conflictingClassGroupModifiers: {},
			experimentalParseClassName: asIs
		}))
	]);
	const groupOf = (name) => probes.find(([, merge]) => merge(`${sentinel} ${name}`) === name)?.[0];
	const classGroups = {};
	for (const name of [...names].sort()) {
		const group = groupOf(name);
		if (group === undefined) continue;
		// The lookup skips the empty part in front of a negative value (`-mt-2`).
		const parts = name.split('-');
		(classGroups[group] ??= []).push(parts[0] === '' && parts.length > 1 ? parts.slice(1).join('-') : name);
	}
	const used = Object.keys(full.classGroups).filter((group) => group in classGroups);
	const conflicts = (table) =>
		Object.fromEntries(
			used.filter((group) => table[group]?.some((other) => used.includes(other))).map((group) => [group, table[group].filter((other) => used.includes(other))])
		);
	return {
		cacheSize: full.cacheSize,
		classGroups: Object.fromEntries(used.map((group) => [group, [...new Set(classGroups[group])]])),
		conflictingClassGroups: conflicts(full.conflictingClassGroups),
		conflictingClassGroupModifiers: conflicts(full.conflictingClassGroupModifiers),
		orderSensitiveModifiers: full.orderSensitiveModifiers,
		postfixLookupClassGroups: (full.postfixLookupClassGroups ?? []).filter((group) => used.includes(group))
	};
}

// A value as JSON, an object one entry a line.
const lines = (value) =>
	typeof value === 'object' && !Array.isArray(value)
		? `{\n${Object.entries(value).map(([key, entry]) => `\t\t${JSON.stringify(key)}: ${JSON.stringify(entry)},\n`).join('')}\t}`
		: JSON.stringify(value);

/** The text of src/lib/class-table.ts for the texts of the sources (without that file). */
export function classTableModule(texts) {
	return (
		'// Written by ui/class-table.js from the classes of the sources: run it after adding classes.\n' +
		'// The class merging table: each class under the utility group the full merging gives it.\n' +
		`export const CLASS_TABLE = {\n${Object.entries(classTable(classesIn(texts)))
			.map(([key, value]) => `\t${key}: ${lines(value)},\n`)
			.join('')}};\n`
	);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const src = fileURLToPath(new URL('./src', import.meta.url));
	const texts = readdirSync(src, { recursive: true })
		.filter((file) => /\.(svelte|ts)$/.test(file) && !file.endsWith('class-table.ts'))
		.map((file) => readFileSync(join(src, file), 'utf8'));
	writeFileSync(join(src, 'lib', 'class-table.ts'), classTableModule(texts));
}
