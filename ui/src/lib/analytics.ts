// Page views for a self-hosted analytics service: a text/plain POST to <endpoint>/api/event,
// sent without waiting for or reading the answer. Nothing is sent without an endpoint.

export const OPT_OUT_KEY = 'analytics_ignore';

export function pageViewEvent(site: string) {
	return {
		n: 'pageview',
		u: location.href,
		d: site,
		r: document.referrer === '' ? null : document.referrer,
		w: window.innerWidth,
		h: 0
	};
}

export function sendPageView(endpoint: string, site: string): void {
	if (endpoint === '') return;
	if (localStorage.getItem(OPT_OUT_KEY) === 'true') {
		console.warn('Ignoring page view: analytics are switched off in local storage.');
		return;
	}
	fetch(`${endpoint.replace(/\/+$/, '')}/api/event`, {
		method: 'POST',
		headers: { 'Content-Type': 'text/plain' },
		body: JSON.stringify(pageViewEvent(site)),
		keepalive: true
	}).catch(() => {});
}
