// The update check: at start and every hour. Each check that finds an update shows a toast
// (and, while the window is hidden, a system notification); "Install" installs and relaunches.
import { toast } from 'svelte-sonner';
import { appWindow, invoke, notification, processes, updater, type Update } from './bridge';

/**
 * The hourly check, made by the program itself: when it cannot be made (no network, say) the core
 * answers "no update" and writes the reason to its log, so that nothing here reports a failure.
 */
async function checkInBackground(): Promise<Update | null> {
	const update = await invoke<Update | null>('plugin:updater|check', { background: true });
	return update && typeof update.version === 'string' ? update : null;
}

async function notificationsPermitted(): Promise<boolean> {
	if (await notification.isPermissionGranted()) return true;
	return (await notification.requestPermission()) === 'granted';
}

function install(update: Update) {
	const id = toast.loading('Installing new version');
	updater.downloadAndInstall(update).then(
		async () => {
			toast.success('Installed', { id });
			await processes.relaunch();
		},
		(error) => {
			console.error(error);
			toast.error('Update failed', { id, description: String(error instanceof Error ? error.message : error) });
		}
	);
}

export async function checkForUpdate(): Promise<void> {
	try {
		const permitted = await notificationsPermitted().catch(() => false);
		const update = await checkInBackground();
		if (!update) return;
		if (permitted && !(await appWindow.isVisible().catch(() => true))) {
			await notification
				.send('Ostrel Update Available', `Hey, version ${update.version} is available to install.`)
				.catch((error) => console.error(error));
		}
		toast.info('Update Available', {
			description: `A new version of Ostrel is available, install version ${update.version}.`,
			duration: Number.POSITIVE_INFINITY,
			action: { label: 'Install', onClick: () => install(update) }
		});
	} catch (error) {
		// Nothing the user asked for: a line in the log, and another try at the next hour. Only a
		// check the user asked for (the settings page) tells of its failure.
		console.info(`Update check failed: ${error instanceof Error ? error.message : String(error)}`);
	}
}

export const UPDATE_INTERVAL_MS = 3_600_000;
