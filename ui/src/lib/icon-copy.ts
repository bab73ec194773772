// Copies of an icon drawn once: a list that shows the same icon on every row pays for one icon
// component rather than one per row (each builds its attributes and paths through several effects,
// and markup given as text would be parsed again for every row).
import { mount, unmount, type Component } from 'svelte';
import type { Attachment } from 'svelte/attachments';

type Icon = Component<{ class?: string }>;

const drawn = new Map<Icon, Map<string, SVGElement>>();

function drawnOnce(icon: Icon, className: string): SVGElement {
	let byClass = drawn.get(icon);
	if (!byClass) drawn.set(icon, (byClass = new Map()));
	let svg = byClass.get(className);
	if (!svg) {
		const host = document.createElement('div');
		const instance = mount(icon, { target: host, props: className === '' ? {} : { class: className } });
		svg = host.querySelector('svg')!.cloneNode(true) as SVGElement;
		for (const node of [...svg.childNodes]) if (node.nodeType === Node.COMMENT_NODE) node.remove();
		void unmount(instance);
		byClass.set(className, svg);
	}
	return svg;
}

/** Makes the `<svg>` it is attached to a copy of what `icon` draws with `className`. */
export function iconCopy(icon: Icon, className = ''): Attachment<SVGElement> {
	return (target) => {
		const source = drawnOnce(icon, className);
		for (const { name, value } of source.attributes) target.setAttribute(name, value);
		target.replaceChildren(...[...source.childNodes].map((node) => node.cloneNode(true)));
	};
}
