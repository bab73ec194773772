import type { Attachment } from 'svelte/attachments';

/**
 * Tells `set` the element's client size whenever a layout changes it, from a resize observer:
 * the first size comes after the first layout, before anything is painted, instead of being read
 * while the page is still being built (which would lay it out there and then, half done).
 */
export function clientSize(set: (width: number, height: number) => void): Attachment<HTMLElement> {
	return (element) => {
		const observer = new ResizeObserver(() => set(element.clientWidth, element.clientHeight));
		observer.observe(element);
		return () => observer.disconnect();
	};
}
