import type { Handle } from '@sveltejs/kit';

// The weights of the interface's font that the first view draws come with the page, not when its
// first layout finds them in the style sheet: that layout then sets the text once in its own font
// instead of in a stand-in (looked up among the system's fonts) that is set again when the font is in.
const FIRST_VIEW_FONTS = /\/geist-sans-latin-(400|500|600|700)-normal\.[^/]*\.woff2$/;

export const handle: Handle = ({ event, resolve }) =>
	resolve(event, {
		preload: ({ type, path }) => type === 'js' || type === 'css' || (type === 'font' && FIRST_VIEW_FONTS.test(path))
	});
