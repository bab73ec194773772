// The error toast of a failed change (the page then shows the stored state again), and the core's
// answers that a page words for the user.
import { toast } from 'svelte-sonner';

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function showFailure(title: string, error: unknown): void {
	console.error(error);
	toast.error(title, { description: errorText(error) });
}

/** Whether a lookup by id failed because nothing has that id (the core's answer for an empty result). */
export const isNotFound = (error: unknown) => errorText(error) === 'Query returned no rows';

/** Whether a keyword's text was refused because another keyword has it (the database's unique rule). */
export const isTakenKeyword = (error: unknown) => /UNIQUE constraint failed: keywords\.keyword\b/.test(errorText(error));

/** Whether a category's name was refused because another category has it. */
export const isTakenCategory = (error: unknown) => /UNIQUE constraint failed: categories\.name\b/.test(errorText(error));

/** A refused rename, worded: a taken name says so, anything else gives the core's text. */
export function showCategoryRenameFailure(error: unknown, name: string): void {
	if (!isTakenCategory(error)) return showFailure('Could not rename the category.', error);
	console.error(error);
	toast.error('Could not rename the category.', {
		description: `A category "${name}" exists already; the category keeps its name.`
	});
}

/** A refused keyword save, worded: a taken text says so, anything else gives the core's text. */
export function showKeywordSaveFailure(error: unknown, text: string): void {
	if (!isTakenKeyword(error)) return showFailure('Could not save the keyword.', error);
	console.error(error);
	toast.error('Could not save the keyword.', {
		description: `A keyword "${text}" exists already; the keyword keeps its stored text.`
	});
}

/**
 * Loads the record that a detail page's route id names. `missing` runs when the id is no whole
 * number (it cannot name a record) or names nothing; any other failure is logged.
 */
export function loadByRouteId(routeId: string, load: (id: number) => Promise<void>, missing: () => void): void {
	if (!/^\d+$/.test(routeId)) return missing();
	load(Number(routeId)).catch((error) => {
		if (isNotFound(error)) missing();
		else console.error(error);
	});
}
