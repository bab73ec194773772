// The error toast of a failed change: the page then shows the stored state again.
import { toast } from 'svelte-sonner';

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function showFailure(title: string, error: unknown): void {
	console.error(error);
	toast.error(title, { description: errorText(error) });
}
