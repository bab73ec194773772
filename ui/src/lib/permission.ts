// The window-tracking permission: what the core says is missing, the words the permission page
// uses for it, the user's choice to go on without tracking, and the one relaunch of the window.
import { checkAccessibilityPermission } from './commands';

/** The core's explained answer: `missing` names what stands in the way, null when nothing does. */
export interface TrustState {
	trusted: boolean;
	missing: 'display' | 'display_lost' | 'active_window' | 'permission' | null;
	wayland: boolean;
}

/** The explained answer, or a plain true/false/null from a core that does not explain. */
export function trustState(answer: unknown): TrustState {
	if (typeof answer === 'object' && answer !== null && 'trusted' in answer) {
		const { trusted, missing, wayland } = answer as Partial<TrustState>;
		return { trusted: trusted === true, missing: trusted === true ? null : (missing ?? 'permission'), wayland: wayland === true };
	}
	// As before: only a plain false means "not yet".
	return answer === false ? { trusted: false, missing: 'permission', wayland: false } : { trusted: true, missing: null, wayland: false };
}

export const NEEDS =
	'To track your activity, Ostrel needs an X11 session whose window manager reports the active window (_NET_ACTIVE_WINDOW).';

/** What is missing on this machine, in plain words; none while nothing is. */
export function missingText(state: TrustState): string[] {
	const lines: string[] = [];
	switch (state.missing) {
		case 'display':
			lines.push(
				state.wayland
					? 'This is a Wayland session and no X display (XWayland) answered, so Ostrel cannot see any window.'
					: 'No X display answered: Ostrel runs without a graphical session here (DISPLAY is not set, or its display cannot be reached).'
			);
			break;
		case 'display_lost':
			lines.push('The X display that Ostrel was using has closed. Start Ostrel again inside an X11 session.');
			break;
		case 'active_window':
			lines.push(
				'The window manager does not report the active window (_NET_ACTIVE_WINDOW). Run a window manager that does, such as the one of a desktop environment.'
			);
			break;
		case 'permission':
			lines.push('The desktop does not let Ostrel see which window is active.');
			break;
	}
	// Through XWayland only X11 programs' windows are seen, even when everything else is in place.
	if (state.wayland && state.missing !== 'display') {
		lines.push('This is a Wayland session: only programs that run on X11 (through XWayland) can be seen.');
	}
	return lines;
}

// "Continue without tracking" holds for the browser tab's (or the window's) session.
const UNTRACKED_KEY = 'ostrel.continueWithoutTracking';

export function continueWithoutTracking(): void {
	try {
		sessionStorage.setItem(UNTRACKED_KEY, 'true');
	} catch {
		// Storage refused: the choice then lasts until the next check sends the user back.
	}
}

export function continuesWithoutTracking(): boolean {
	try {
		return sessionStorage.getItem(UNTRACKED_KEY) === 'true';
	} catch {
		return false;
	}
}

/**
 * The dashboard's gate: to the permission page while windows cannot be observed; when the user
 * chose to go on without tracking, `untracked` runs instead (the dashboard then says so).
 */
export function gateTracking(go: (path: string) => void, untracked: () => void = () => {}): void {
	const goingOn = continuesWithoutTracking();
	checkAccessibilityPermission().then(
		(trusted) => {
			if (trusted !== false) return;
			if (goingOn) untracked();
			else go('/macos/accessibility');
		},
		(error) => console.error(error)
	);
}

// The window's relaunch: asked for once, however many checks answer yes before the process goes;
// a failed request may be made again by a later check.
export function relaunchOnce(relaunch: () => Promise<void>): () => void {
	let requested = false;
	return () => {
		if (requested) return;
		requested = true;
		relaunch().catch((error) => {
			console.error(error);
			requested = false;
		});
	};
}
