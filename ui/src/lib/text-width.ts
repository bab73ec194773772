// The width of a text in a given CSS font, measured on a canvas (no layout of the page), cached
// by font and text. Used where a label is shown only when it fits whole.
const cache = new Map<string, number>();
let context: CanvasRenderingContext2D | null | undefined;

/** Widths measured before the page's web fonts arrived are of a stand-in font: forget them. */
export function forgetTextWidths(): void {
	cache.clear();
}

export function textWidth(text: string, font: string): number {
	const key = `${font}\u0000${text}`;
	const known = cache.get(key);
	if (known !== undefined) return known;
	if (context === undefined) {
		context = document.createElement('canvas').getContext('2d');
		// Also when no one who measured is there to hear it (a page left before its fonts came).
		document.fonts?.addEventListener('loadingdone', forgetTextWidths);
	}
	if (!context) return text.length * 8;
	context.font = font;
	const width = context.measureText(text).width;
	cache.set(key, width);
	return width;
}
