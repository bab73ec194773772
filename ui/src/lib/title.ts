// The document title: "Ostrel", after the page's name where the page is not the dashboard.
const names: [RegExp, string][] = [
	[/^\/reports\/?$/, 'Reports'],
	[/^\/categories\/?$/, 'Categories'],
	[/^\/categories\/[^/]+\/?$/, 'Category'],
	[/^\/keywords\/?$/, 'Keywords'],
	[/^\/keywords\/[^/]+\/?$/, 'Keyword'],
	[/^\/settings\/?$/, 'Settings'],
	[/^\/macos\/accessibility\/?$/, 'Window Tracking']
];

export function documentTitle(pathname: string): string {
	const name = names.find(([path]) => path.test(pathname))?.[1];
	return name ? `${name} · Ostrel` : 'Ostrel';
}
