// The re-match of every stored span, one for the whole interface: whether one runs (asked of the core on first
// look, so that one started before this page loaded counts too), starting one, and its end told by a toast
// wherever the user is by then.
import { toast } from 'svelte-sonner';
import { isMatchingPastTriggers, rematchPastData } from './commands';

let running = $state(false);
let asked = false;

// The toast that says a re-match runs, shown on every page until it ends.
const RUNNING_TOAST = 'rematch-running';
const sayRunning = () => toast.loading('Rematching past data…', { id: RUNNING_TOAST, duration: Infinity });
const endRunning = () => toast.dismiss(RUNNING_TOAST);

// A run this page did not start: asked again each second until it ends.
async function follow(): Promise<void> {
	try {
		if (!(await isMatchingPastTriggers())) return;
		running = true;
		sayRunning();
		while (await isMatchingPastTriggers()) await new Promise((resolve) => setTimeout(resolve, 1000));
		running = false;
		endRunning();
		toast.success('Rematch finished.');
	} catch (error) {
		running = false;
		endRunning();
		console.error(error);
	}
}

export const rematch = {
	get running(): boolean {
		if (!asked) {
			asked = true;
			void follow();
		}
		return running;
	},
	/** Starts a re-match unless one runs; resolves when it has ended, its outcome told by a toast. */
	async start(): Promise<void> {
		if (running) return;
		asked = true;
		running = true;
		sayRunning();
		try {
			// Its end, finished or failed, is told by a toast of its own.
			await rematchPastData();
		} finally {
			endRunning();
			running = false;
		}
	}
};
