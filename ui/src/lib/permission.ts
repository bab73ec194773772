// The Accessibility page's relaunch: asked for once, however many checks answer yes before the
// process goes; a failed request may be made again by a later check.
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
