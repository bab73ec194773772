// Debian's Chromium through playwright-core: no browser download, nothing reaching outside.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SEED_NOW } from './seed.js';

const FLAGS = [
	'--headless',
	'--no-sandbox',
	'--disable-gpu',
	'--disable-quic',
	'--no-first-run',
	'--disable-background-networking',
	'--disable-component-update',
	'--disable-sync'
];

/** A fresh browser profile whose pages believe it is noon of the seeded day in Berlin. */
export async function openBrowser({ colorScheme = 'light' } = {}) {
	const profile = mkdtempSync(join(tmpdir(), 'ostrel-chromium-'));
	const context = await chromium.launchPersistentContext(profile, {
		executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
		headless: true,
		args: FLAGS,
		viewport: { width: 1280, height: 900 },
		timezoneId: 'Europe/Berlin',
		locale: 'en-US',
		colorScheme
	});
	const errors = [];
	const newPage = async () => {
		const page = await context.newPage();
		page.on('pageerror', (error) => errors.push(error.message));
		trackRequests(page);
		watchSupport(page);
		await page.clock.setFixedTime(new Date(SEED_NOW));
		return page;
	};
	return {
		context,
		newPage,
		errors,
		close: async () => {
			await context.close();
			rmSync(profile, { recursive: true, force: true });
		}
	};
}

// The page's requests still under way, and when the last one started or ended: what `settled` waits
// on. The event stream is left out, since it stays open for the page's life.
const traffic = new WeakMap();
function trackRequests(page) {
	const state = { open: new Set(), changed: Date.now() };
	const counted = (request) => !new URL(request.url()).pathname.endsWith('/events');
	const start = (request) => {
		if (!counted(request)) return;
		state.open.add(request);
		state.changed = Date.now();
	};
	const end = (request) => {
		if (!state.open.delete(request)) return;
		state.changed = Date.now();
	};
	page.on('request', start);
	page.on('requestfinished', end);
	page.on('requestfailed', end);
	traffic.set(page, state);
}

// The page's first answer to whether the support dialog was answered: the dialog opens on it.
const support = new WeakMap();
const SUPPORT_READ = `/ipc/${encodeURIComponent('plugin:store|get')}`;
function watchSupport(page) {
	support.set(
		page,
		page
			.waitForResponse(
				(r) => new URL(r.url()).pathname === SUPPORT_READ && r.request().postDataJSON()?.key === 'donationPopupCompleted',
				{ timeout: 0 }
			)
			.then((r) => r.json())
			.catch(() => undefined)
	);
}

/** Answers the support dialog with "No Thanks" if the page's first reading of the store opens it. */
export async function answerSupport(page) {
	const done = await support.get(page);
	if (done === true) return;
	const button = page.getByRole('button', { name: 'No Thanks' });
	await button.click({ timeout: 20_000 });
	await button.waitFor({ state: 'hidden' });
}

/**
 * Waits until the page has had no request under way for `quietMs` (the event stream aside) and has
 * drawn two frames since: what it does in answer to what it loaded is then done. For tests that show
 * that something does not happen; fails after `limitMs` of unbroken traffic.
 */
export async function settled(page, { quietMs = 500, limitMs = 20_000 } = {}) {
	const state = traffic.get(page);
	if (!state) throw new Error('settled: the page was not opened through openBrowser');
	const end = Date.now() + limitMs;
	while (state.open.size > 0 || Date.now() - state.changed < quietMs) {
		if (Date.now() > end) throw new Error(`settled: still ${state.open.size} requests under way after ${limitMs} ms`);
		await new Promise((done) => setTimeout(done, 50));
	}
	await drawn(page);
}

/** Waits until no CSS transition or finite animation runs in the page and two frames have been drawn. */
export async function drawn(page, limitMs = 20_000) {
	await page.waitForFunction(
		() =>
			document
				.getAnimations()
				.every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
		null,
		{ timeout: limitMs }
	);
	await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

