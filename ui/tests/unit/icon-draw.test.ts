import { describe, expect, it } from 'vitest';
import { clsx } from 'clsx';
// The library's own builder of an icon's attributes (not among its exports).
import buildLucideIconNode from '../../node_modules/@lucide/svelte/dist/utils/buildLucideIconNode.js';
import { iconAttributes, type IconData } from '../../src/lib/components/ui/icon/icon-draw';

// The attributes the library's icon component gives its `<svg>` for these props (its Icon.svelte).
function libraryAttributes(icon: IconData, props: Record<string, unknown>, defaults: Record<string, unknown> = {}) {
	const { color = defaults.color ?? 'currentColor', size = defaults.size ?? 24, width = size, height = size } = props;
	const { strokeWidth = defaults.strokeWidth ?? 2, absoluteStrokeWidth = defaults.absoluteStrokeWidth ?? false } = props;
	const { nonScalingStroke = defaults.nonScalingStroke ?? false, class: propsClass, ...rest } = props;
	for (const key of ['color', 'size', 'width', 'height', 'strokeWidth', 'absoluteStrokeWidth']) delete rest[key];
	const a11y = Object.keys(rest).some((key) => (key.startsWith('aria-') || key === 'role' || key === 'title') && rest[key] != null);
	const [, attributes] = buildLucideIconNode(icon as never, {
		color, width, height, strokeWidth, absoluteStrokeWidth, nonScalingStroke,
		className: ['lucide-icon', defaults.class].filter(Boolean).join(' '),
		hasA11yProp: a11y,
		attributes: rest
	} as never);
	return { ...attributes, class: clsx([...attributes.class.split(' '), propsClass]) };
}

describe('icon attributes', () => {
	const tag: IconData = { name: 'tag', size: 24, node: [['path', { d: 'M1 1' }]] };
	const aliased: IconData = { name: 'loader-circle', aliases: ['loader-2', ' '], size: 24, node: [] };
	it.each([
		[tag, {}, undefined],
		[tag, { class: 'size-4 shrink-0' }, undefined],
		[tag, { class: ['size-4', { hidden: false, block: true }] }, undefined],
		[tag, { size: 16 }, undefined],
		[tag, { size: '1em', absoluteStrokeWidth: true }, undefined],
		[tag, { size: 12, strokeWidth: 3, absoluteStrokeWidth: true }, undefined],
		[tag, { width: 10, height: 20, color: 'red' }, undefined],
		[tag, { color: '', strokeWidth: null }, undefined],
		[tag, { 'aria-label': 'Tag', 'data-x': 1 }, undefined],
		[tag, { role: 'img', title: 'T' }, undefined],
		[aliased, { class: 'animate-spin' }, undefined],
		[tag, { class: 'size-4' }, { color: 'blue', size: 18, strokeWidth: 1, class: 'extra lucide-icon' }]
	])('%# as the library gives them', (icon, props, defaults) => {
		const ours = iconAttributes(icon, props, defaults);
		const theirs = libraryAttributes(icon, props, defaults);
		expect(Object.keys(ours).sort()).toEqual(Object.keys(theirs).sort());
		expect(ours).toEqual(theirs);
	});
});
