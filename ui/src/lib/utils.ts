import { clsx, type ClassValue } from 'clsx';
import { createTailwindMerge } from 'tailwind-merge';
import { CLASS_TABLE } from './class-table';

// Class merging from a table of the classes this interface writes (ui/class-table.js makes it):
// the full set of utility groups took tens of milliseconds of a page's start to build its lookup
// at the first call; for these classes the table merges as the full set does.
const twMerge = createTailwindMerge(() => ({ ...CLASS_TABLE, theme: {} }));

export function cn(...inputs: ClassValue[]) {
	return twMerge(clsx(inputs));
}

export type WithoutChild<T> = T extends { child?: unknown } ? Omit<T, 'child'> : T;
export type WithoutChildren<T> = T extends { children?: unknown } ? Omit<T, 'children'> : T;
export type WithoutChildrenOrChild<T> = WithoutChildren<WithoutChild<T>>;
export type WithElementRef<T, U extends HTMLElement = HTMLElement> = T & { ref?: U | null };
