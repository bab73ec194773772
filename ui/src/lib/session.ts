// The headless front-end's browser session. Signing in (the one-time address) sets a cookie and
// stores a key for this origin; the cookie reaches every port of the host, so the bridge takes a
// call or an event stream only with the key beside it, which no page of another port can read.
// The key is read at each request: every tab of the origin shares it, and a tab that signs in
// again gives the others the new one.

/** Where the sign-in page stores the key (the loopback bridge writes the same name). */
export const SESSION_ITEM = 'ostrel:session';
/** The header the key travels in. */
export const SESSION_HEADER = 'X-Ostrel-Session';

/** The header with this origin's key; none when there is no key (or no storage). */
export function sessionHeaders(): Record<string, string> {
	try {
		const key = globalThis.localStorage?.getItem(SESSION_ITEM);
		return key ? { [SESSION_HEADER]: key } : {};
	} catch {
		return {};
	}
}
