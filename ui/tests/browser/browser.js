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
