// Puts a set of element props (attributes, `on…` handlers and attachments, as a library hands them
// to a snippet to spread) onto an element that already exists, and keeps them up to date: a part
// made after its element can then act on that element instead of drawing a new one. Handlers are
// added as markup adds them: outside whatever update is running when the event comes (a blur,
// say, while a block takes the focused element away).
import { on } from 'svelte/events';

type Props = Record<string | symbol, unknown>;
type Handler = (event: Event) => void;

export class PropsOnElement {
	#element: Element | null = null;
	#shown: Props = {};
	#handlers = new Map<string, () => void>();
	#detach = new Map<symbol, () => void>();

	/** Brings `element` to `props`: what changed is written, what went away is removed. */
	update(element: Element, props: Props) {
		if (element !== this.#element) {
			this.clear();
			this.#element = element;
		}
		const shown = this.#shown;
		for (const key of Object.keys(shown)) if (!(key in props)) this.#write(element, key, undefined);
		for (const [key, value] of Object.entries(props)) if (shown[key] !== value) this.#write(element, key, value);
		const attachments = Object.getOwnPropertySymbols(props);
		for (const [key, detach] of this.#detach) {
			if (props[key] === shown[key]) continue;
			detach();
			this.#detach.delete(key);
		}
		for (const key of attachments) {
			const attach = props[key];
			if (this.#detach.has(key) || typeof attach !== 'function') continue;
			const detach = attach(element);
			this.#detach.set(key, typeof detach === 'function' ? detach : () => {});
		}
		this.#shown = { ...props };
	}

	/** Takes everything it put on the element off again. */
	clear() {
		const element = this.#element;
		if (!element) return;
		for (const key of Object.keys(this.#shown)) this.#write(element, key, undefined);
		for (const detach of this.#detach.values()) detach();
		this.#detach.clear();
		this.#shown = {};
		this.#element = null;
	}

	#write(element: Element, key: string, value: unknown) {
		if (key.startsWith('on')) {
			const type = key.slice(2);
			this.#handlers.get(type)?.();
			this.#handlers.delete(type);
			if (typeof value === 'function') this.#handlers.set(type, on(element, type, value as Handler));
			return;
		}
		// As when spread in markup: false and nothing leave the attribute out, true is present.
		if (value === undefined || value === null || value === false) element.removeAttribute(key);
		else element.setAttribute(key, value === true ? '' : String(value));
	}
}
