// What a page served by another program on 127.0.0.1 can do with the browser that holds Ostrel's
// session: the browser sends it Ostrel's cookie (cookies reach every port of a host) and runs its
// script. It frames the settings page, calls a command with the session, has its own server
// replay the cookie from a plain client, and points images at the event stream. None of it may
// act as the user, and Ostrel's own tab keeps its event stream. Against the real binary only.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openBrowser } from './browser.js';
import { eventually, session } from './pages.js';

const STREAMS = 20; // more than the streams one session may hold

let s;
let other;
before(async () => {
	s = await session();
	if (s.backend.kind === 'binary') other = await otherProgram(new URL(s.backend.url).origin);
});
after(async () => {
	await other?.close();
	await s?.close();
});

/** The other program: serves its page and keeps the cookies the browser sends it. */
function otherProgram(ostrel) {
	const cookies = [];
	const page = `<!doctype html><title>elsewhere</title>
<iframe src="${ostrel}/settings" style="opacity: 0.01"></iframe>
<script>
	fetch('${ostrel}/ipc/insert_category', { method: 'POST', mode: 'no-cors', credentials: 'include',
		body: JSON.stringify({ categoryName: 'From another port' }) });
	for (let i = 0; i < ${STREAMS}; i++) {
		const img = new Image();
		img.src = '${ostrel}/events?n=' + i;
		document.body.append(img);
	}
</script>`;
	const server = createServer((req, res) => {
		if (req.headers.cookie) cookies.push(req.headers.cookie);
		res.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
	});
	return new Promise((done) =>
		server.listen(0, '127.0.0.1', () =>
			done({
				url: `http://127.0.0.1:${server.address().port}/`,
				cookies,
				close: () =>
					new Promise((closed) => {
						server.close(closed);
						server.closeAllConnections();
					})
			})
		)
	);
}

/** A request from a plain client (no browser headers): status and body. */
function plain(origin, method, path, headers, body = '') {
	const { hostname, port } = new URL(origin);
	return new Promise((done, fail) => {
		const req = request({ hostname, port, method, path, headers: { ...headers, 'Content-Length': Buffer.byteLength(body) } }, (res) => {
			// An event stream that was let in does not end: its head is the answer.
			if (res.headers['content-type']?.startsWith('text/event-stream')) {
				res.destroy();
				return done({ status: res.statusCode, body: '' });
			}
			let text = '';
			res.on('data', (chunk) => (text += chunk));
			res.on('end', () => done({ status: res.statusCode, body: text }));
		});
		req.on('error', fail);
		req.end(body);
	});
}

describe('a page on another port', () => {
	it('can neither frame the interface nor use the session, and the own tab keeps its stream', async (t) => {
		if (s.backend.kind !== 'binary') return t.skip('needs the real binary');
		const ostrel = new URL(s.backend.url).origin;
		const token = readFileSync(join(s.backend.dataDir, 'bridge-token'), 'utf8').trim();
		const own = await s.open('/', 'productivity-card');
		const ownStreams = { opened: 0, ended: 0 };
		const isStream = (r) => new URL(r.url()).pathname === '/events';
		own.on('request', (r) => isStream(r) && ownStreams.opened++);
		for (const ended of ['requestfinished', 'requestfailed']) own.on(ended, (r) => isStream(r) && ownStreams.ended++);
		// The tray's "Open Dashboard" sends "updateData", on which the dashboard reads its day again:
		// a read that follows shows that the tab's stream delivers.
		const streamDelivers = async () => {
			const read = own.waitForRequest((r) => r.url().includes('/ipc/select_'), { timeout: 20_000 }).then(
				() => true,
				() => false
			);
			await plain(ostrel, 'POST', '/tray/main/toggle', { 'X-Ostrel-Token': token });
			return read;
		};
		assert.ok(await streamDelivers(), 'the own tab gets events before');

		const page = await s.browser.newPage();
		const answers = [];
		page.on('response', (r) => r.url().startsWith(ostrel) && answers.push(r));
		await page.goto(other.url);
		const of = (path) => answers.filter((r) => new URL(r.url()).pathname === path);
		await eventually(() => of('/settings').length && of('/ipc/insert_category').length && of('/events').length === STREAMS);

		// The browser did hand the other program the cookie.
		const cookie = other.cookies.find((c) => c.includes('ostrel_session='));
		assert.ok(cookie, 'the browser sent the other port the cookie');

		// The frame is refused by the headers of the answer.
		const [framed] = of('/settings');
		assert.equal(framed.headers()['x-frame-options'], 'DENY');
		assert.equal(framed.headers()['content-security-policy'], "frame-ancestors 'none'");
		for (const frame of page.frames().slice(1)) {
			const shown = await frame.locator('[data-testid=app-column]').count().catch(() => 0);
			assert.equal(shown, 0, `the frame (${frame.url()}) shows no interface`);
		}

		// Calls and streams with the cookie, from the browser and from a plain client, are refused.
		assert.deepEqual(of('/ipc/insert_category').map((r) => r.status()), [403]);
		assert.deepEqual([...new Set(of('/events').map((r) => r.status()))], [403]);
		const host = { Host: new URL(ostrel).host, Cookie: cookie };
		const replayed = {
			call: await plain(ostrel, 'POST', '/ipc/insert_category', { ...host, 'Content-Type': 'application/json' }, JSON.stringify({ categoryName: 'Replayed' })),
			stream: await plain(ostrel, 'GET', '/events', host),
			tray: await plain(ostrel, 'POST', '/tray/main/toggle', host)
		};
		for (const [what, answer] of Object.entries(replayed)) assert.equal(answer.status, 403, `replayed ${what}`);
		assert.deepEqual(s.backend.sql("SELECT name FROM categories WHERE name IN ('Replayed', 'From another port')"), []);

		// The own tab's stream was neither ended nor replaced, and still delivers.
		assert.ok(await streamDelivers(), 'the own tab gets events after');
		assert.deepEqual(ownStreams, { opened: 0, ended: 0 });
		await page.close();
		await own.close();
	});

	it('gets a page that says how to sign in again when it opens a used sign-in address', async (t) => {
		if (s.backend.kind !== 'binary') return t.skip('needs the real binary');
		// The session's own address was used to open the first page; a second browser comes with it.
		await s.open('/', 'productivity-card').then((p) => p.close());
		const second = await openBrowser();
		try {
			const page = await second.newPage();
			const answer = await page.goto(s.backend.url);
			assert.equal(answer.status(), 403);
			assert.match(answer.headers()['content-type'], /^text\/html/);
			const text = await page.locator('body').innerText();
			assert.match(text, /This sign-in link has been used/);
			assert.match(text, /ostrel --headless --sign-in-link/);
		} finally {
			await second.close();
		}
	});
});
