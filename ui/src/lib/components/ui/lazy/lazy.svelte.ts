// A floating part (a tooltip, a popover) whose library parts are made the first time its trigger
// is used. Until then the page holds only the trigger's own element, with the attributes the
// library gives a closed trigger; the first pointer over it, focus on it or click on it makes the
// library's root and trigger, which then work on that same element (nothing is drawn again), and
// the event that woke them is handed on. A page with many triggers pays for one element each.
import { createContext, type Snippet } from 'svelte';
import { on } from 'svelte/events';

export type Wake = 'pointerenter' | 'focus' | 'click';
const WAKES: Wake[] = ['pointerenter', 'focus', 'click'];

export class LazyParts {
	/** Set once, by the first use or by opening from outside; the parts then stay. */
	woken = $state(false);
	/** The trigger's element. */
	element = $state<HTMLElement | null>(null);
	/** Whether a trigger holds the parts; a root without one (opened only from outside) makes them itself. */
	triggered = false;
	/** The floating part, drawn inside the library's root once woken. */
	content = $state<Snippet | null>(null);
	#event: Event | null = null;
	readonly #open: { get: () => boolean; set: (value: boolean) => void };
	readonly rootProps: () => Record<string, unknown>;

	constructor(open: { get: () => boolean; set: (value: boolean) => void }, rootProps: () => Record<string, unknown>) {
		this.#open = open;
		this.rootProps = rootProps;
	}

	get open() {
		return this.#open.get();
	}
	set open(value: boolean) {
		this.#open.set(value);
	}
	get live() {
		return this.woken || this.open;
	}

	/** Attachment of the trigger's element: it wakes the parts on first use. */
	watch = (element: HTMLElement) => {
		this.element = element;
		const wake = (event: Event) => {
			if (this.woken) return;
			this.#event = event;
			this.woken = true;
		};
		const offs = WAKES.map((type) => on(element, type, wake));
		return () => {
			for (const off of offs) off();
			if (this.element === element) this.element = null;
		};
	};

	/**
	 * Hands the event that woke the parts to the handler the library has for it, if it still
	 * holds: the pointer is still over the element, the focus still on it.
	 */
	replay(element: HTMLElement, props: Record<string, unknown>) {
		const event = this.#event;
		this.#event = null;
		if (!event) return;
		const handler = props[`on${event.type}`];
		if (typeof handler !== 'function') return;
		if (event.type === 'pointerenter' && !element.matches(':hover')) return;
		if (event.type === 'focus' && document.activeElement !== element) return;
		// The event has finished its way through the page: the handler sees it as at its element.
		const seen = new Proxy(event, {
			get(target, key) {
				if (key === 'currentTarget') return element;
				const value = Reflect.get(target, key);
				return typeof value === 'function' ? value.bind(target) : value;
			}
		});
		handler(seen);
	}
}

export const [lazyParts, setLazyParts] = createContext<LazyParts>();
