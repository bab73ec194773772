// Whether the user can be looking at the page: it is shown (not a hidden tab or window) and its
// window has the focus. Endless animations run only then, so a page in the background draws
// nothing.

/** Calls `changed` now and whenever the page's attention changes; returns the stop. */
export function watchAttention(changed: (attentive: boolean) => void): () => void {
	// Taken from the events themselves: inside a blur handler the page may still report focus.
	let focused = document.hasFocus();
	const update = () => changed(focused && document.visibilityState === 'visible');
	const onFocus = () => {
		focused = true;
		update();
	};
	const onBlur = () => {
		focused = false;
		update();
	};
	update();
	window.addEventListener('focus', onFocus);
	window.addEventListener('blur', onBlur);
	document.addEventListener('visibilitychange', update);
	return () => {
		window.removeEventListener('focus', onFocus);
		window.removeEventListener('blur', onBlur);
		document.removeEventListener('visibilitychange', update);
	};
}
