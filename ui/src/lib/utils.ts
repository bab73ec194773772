import { clsx, type ClassValue } from 'clsx';
import { createTailwindMerge, getDefaultConfig } from 'tailwind-merge';
import { CLASS_GROUPS } from './class-groups';

// Class merging that knows only the utility groups this interface's classes belong to. Its first
// call builds the lookup of every group it knows, which for all of them took tens of milliseconds
// of a page's start; for classes of these groups it merges as the full set does.
const twMerge = createTailwindMerge(() => {
	const config = getDefaultConfig();
	const known = new Set<string>(CLASS_GROUPS);
	const classGroups = Object.fromEntries(Object.entries(config.classGroups).filter(([group]) => known.has(group)));
	return { ...config, classGroups: classGroups as typeof config.classGroups };
});

export function cn(...inputs: ClassValue[]) {
	return twMerge(clsx(inputs));
}

export type WithoutChild<T> = T extends { child?: unknown } ? Omit<T, 'child'> : T;
export type WithoutChildren<T> = T extends { children?: unknown } ? Omit<T, 'children'> : T;
export type WithoutChildrenOrChild<T> = WithoutChildren<WithoutChild<T>>;
export type WithElementRef<T, U extends HTMLElement = HTMLElement> = T & { ref?: U | null };
