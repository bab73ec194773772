import { clsx } from 'clsx';
import type { Attachment } from 'svelte/attachments';

// The drawing of a lucide icon, for the component the icon modules use in place of the library's
// own (vite.config.ts): the same attributes, classes and paths, set on the element once instead of
// through the library's derived values and spread attributes on the element and on each path.

type Value = string | number | boolean | null | undefined;
export type IconNode = [tag: string, attributes: Record<string, Value>][];
export interface IconData {
	name?: string;
	aliases?: string[];
	size?: number;
	width?: number;
	height?: number;
	node: IconNode;
}
/** What the library's icon context may set for every icon below it. */
export interface IconDefaults {
	color?: string;
	size?: number | string;
	strokeWidth?: number | string;
	absoluteStrokeWidth?: boolean;
	nonScalingStroke?: boolean;
	class?: string;
}
export type IconProps = Record<string, unknown>;

const NAMED = new Set(['color', 'size', 'width', 'height', 'strokeWidth', 'absoluteStrokeWidth', 'nonScalingStroke', 'class']);
const SVG = 'http://www.w3.org/2000/svg';

const tokens = (...classes: unknown[]) => {
	const seen = new Set<string>();
	for (const name of classes) if (typeof name === 'string') for (const token of name.split(/\s+/)) if (token) seen.add(token);
	return [...seen].join(' ');
};

const accessible = (props: IconProps) =>
	Object.keys(props).some((key) => (key.startsWith('aria-') || key === 'role' || key === 'title') && props[key] != null);

/** The `<svg>` element's attributes, as the library's icon component gives them. */
export function iconAttributes(icon: IconData, props: IconProps, defaults: IconDefaults = {}): Record<string, unknown> {
	const given = <T>(key: string, fallback: T) => (props[key] === undefined ? fallback : (props[key] as T));
	const color = given('color', defaults.color ?? 'currentColor');
	const size = given('size', defaults.size ?? 24);
	const width = given('width', size);
	const height = given('height', size);
	let strokeWidth = given<Value>('strokeWidth', defaults.strokeWidth ?? 2) ?? 2;
	if (given('absoluteStrokeWidth', defaults.absoluteStrokeWidth ?? false)) {
		const scaled = (Number(strokeWidth) * Number(icon.size ?? icon.width ?? 24)) / Number(width ?? 24);
		if (Number.isFinite(scaled)) strokeWidth = scaled;
	}
	const rest = Object.fromEntries(Object.entries(props).filter(([key]) => !NAMED.has(key)));
	const aliases = (icon.aliases ?? []).filter((alias) => typeof alias === 'string' && alias.trim() !== '').map((alias) => `lucide-${alias}`);
	const classes = tokens('lucide', ...(icon.name ? [`lucide-${icon.name}`] : []), ...aliases, ...tokens('lucide-icon', defaults.class).split(' '));
	const attributes: Record<string, unknown> = {
		xmlns: SVG,
		width: width ?? 24,
		height: height ?? 24,
		viewBox: `0 0 ${icon.size ?? icon.width ?? 24} ${icon.size ?? icon.height ?? 24}`,
		fill: 'none',
		stroke: color || 'currentColor',
		'stroke-width': strokeWidth,
		'stroke-linecap': 'round',
		'stroke-linejoin': 'round',
		...(classes && { class: classes }),
		...(accessible(rest) ? {} : { 'aria-hidden': 'true' }),
		...rest
	};
	return { ...attributes, class: clsx([...String(attributes.class).split(' '), props.class]) };
}

const paths = new WeakMap<IconData, Map<boolean, DocumentFragment>>();

/** The icon's paths, made once per icon (and stroke kind) and copied for each use. */
function pathsOf(icon: IconData, nonScalingStroke: boolean): DocumentFragment {
	let kinds = paths.get(icon);
	if (!kinds) paths.set(icon, (kinds = new Map()));
	let made = kinds.get(nonScalingStroke);
	if (!made) {
		made = document.createDocumentFragment();
		for (const [tag, attributes] of icon.node) {
			const element = document.createElementNS(SVG, tag);
			const all = nonScalingStroke ? { 'vector-effect': 'non-scaling-stroke', ...attributes } : attributes;
			for (const [name, value] of Object.entries(all)) if (value != null) element.setAttribute(name, String(value));
			made.append(element);
		}
		kinds.set(nonScalingStroke, made);
	}
	return made.cloneNode(true) as DocumentFragment;
}

/** Draws `icon` into the `<svg>` it is attached to: its attributes, and its paths before any children. */
export function drawIcon(icon: IconData, props: IconProps, defaults: IconDefaults = {}): Attachment<SVGElement> {
	return (svg) => {
		const attributes = iconAttributes(icon, props, defaults);
		const listeners: [string, EventListener][] = [];
		for (const [name, value] of Object.entries(attributes)) {
			if (typeof value === 'function' && name.startsWith('on')) listeners.push([name.slice(2), value as EventListener]);
			else if (name === 'style' && typeof value === 'string') svg.style.cssText = value; // as the library's spread sets it
			else if (value != null) svg.setAttribute(name, String(value));
		}
		for (const [type, listener] of listeners) svg.addEventListener(type, listener);
		const drawn = pathsOf(icon, Boolean(props.nonScalingStroke ?? defaults.nonScalingStroke));
		const nodes = [...drawn.childNodes];
		svg.prepend(drawn);
		return () => {
			for (const [type, listener] of listeners) svg.removeEventListener(type, listener);
			for (const name of Object.keys(attributes)) svg.removeAttribute(name);
			for (const node of nodes) node.remove();
		};
	};
}
