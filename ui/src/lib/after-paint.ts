/** Settles in the first task after the next frame is painted (the animation frame comes before its paint). */
export function afterPaint(): Promise<void> {
	return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
