// The utility groups that the classes of this interface belong to (a unit test finds them in the
// sources); class merging knows these alone.
export const CLASS_GROUPS = [
	'display', 'sr', 'overflow', 'overflow-x', 'overflow-y', 'position', 'inset', 'inset-y', 'top', 'right',
	'bottom', 'left', 'visibility', 'z', 'flex-direction', 'flex-wrap', 'flex', 'grow', 'shrink',
	'grid-cols', 'gap', 'gap-x', 'gap-y', 'justify-content', 'align-items', 'align-self', 'p', 'px', 'py', 'pt', 'pr',
	'pb', 'pl', 'mx', 'mt', 'mr', 'mb', 'ml', 'space-y', 'size', 'w', 'min-w', 'max-w', 'h', 'min-h',
	'max-h', 'font-size', 'font-weight', 'font-family', 'leading', 'text-alignment', 'text-color',
	'text-decoration', 'underline-offset', 'truncate', 'text-wrap', 'vertical-align', 'whitespace',
	'break', 'bg-color', 'rounded', 'rounded-r', 'rounded-l', 'border-w', 'border-w-r', 'border-w-b',
	'border-color', 'border-color-r', 'border-color-b', 'outline-style', 'outline-w', 'outline-color',
	'shadow', 'shadow-color', 'ring-w', 'ring-w-inset', 'ring-color', 'opacity', 'blur', 'border-collapse', 'caption',
	'transition', 'duration', 'animate', 'translate-x', 'translate-y', 'cursor', 'pointer-events',
	'resize', 'scroll-my', 'scroll-py', 'select', 'fill', 'stroke'
] as const;
