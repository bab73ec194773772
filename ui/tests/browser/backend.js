// Starts what the browser tests talk to: the real `ostrel --headless` on a temporary data directory
// seeded with one day of activity (or, with OSTREL_UI_BACKEND=mock, the in-memory stand-in).
// Every address is on 127.0.0.1; the web service and the release host point at a closed port.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { seedSql } from './seed.js';

const REPO = resolve(new URL('../../..', import.meta.url).pathname);
const CLOSED = 'http://127.0.0.1:9';

export function binaryPath() {
	if (process.env.OSTREL_BIN) return resolve(process.env.OSTREL_BIN);
	return [join(REPO, 'build', 'ostrel'), join(REPO, 'build-ui', 'ostrel')].find((p) => existsSync(p));
}

/** Runs `binary --headless` on `dataDir`; resolves `url` once it prints its address. */
export function runHeadless(binary, dataDir, extraEnv = {}) {
	const env = {
		PATH: process.env.PATH,
		HOME: dataDir,
		TZ: 'Europe/Berlin',
		LANG: 'en_US.UTF-8',
		OSTREL_DATA_DIR: dataDir,
		OSTREL_WEB_SERVICE_URL: CLOSED,
		OSTREL_UPDATE_ENDPOINT: `${CLOSED}/latest.json`,
		// The scripted desktop: no display needed, and the permission check answers yes.
		OSTREL_DESKTOP: 'scripted',
		XDG_CONFIG_HOME: join(dataDir, 'config'),
		XDG_DATA_HOME: join(dataDir, 'share'),
		...extraEnv
	};
	const child = spawn(binary, ['--headless'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
	let stderr = '';
	child.stderr.on('data', (chunk) => (stderr += chunk));
	const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
	const url = new Promise((done, fail) => {
		let out = '';
		const timer = setTimeout(() => fail(new Error(`no address printed within 20 s\n${out}\n${stderr}`)), 20_000);
		child.stdout.on('data', (chunk) => {
			out += chunk;
			const found = out.match(/Ostrel is listening on (http:\/\/127\.0\.0\.1:\d+\/\?code=\S+)/);
			if (found) {
				clearTimeout(timer);
				done(found[1]);
			}
		});
		exited.then(({ code, signal }) => {
			clearTimeout(timer);
			fail(new Error(`ostrel ended (${code ?? signal}) before printing its address\n${out}\n${stderr}`));
		});
	});
	const stop = async () => {
		if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
		const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
		await exited;
		clearTimeout(timer);
	};
	return { url, stop };
}

/**
 * `options.env(dataDir)` adds environment variables to the seeded run (e.g. a dialog's answer);
 * `options.sql` is more SQL written after the seed, before the server starts.
 */
export async function startBackend(options = {}) {
	if (process.env.OSTREL_UI_BACKEND === 'mock') {
		const { startMock } = await import('./mock-server.js');
		const mock = await startMock();
		return { kind: 'mock', url: mock.url, settings: mock.store, stop: mock.stop, sql: () => null };
	}
	const binary = binaryPath();
	if (!binary) throw new Error('build/ostrel not found: build it first, or set OSTREL_BIN');
	const dataDir = mkdtempSync(join(tmpdir(), 'ostrel-ui-'));
	const database = join(dataDir, '.sqlite3');

	// A first run creates and migrates the database; the day is then written beside the seed catalogue.
	const first = runHeadless(binary, dataDir);
	await first.url;
	await first.stop();
	const seeded = spawnSync('sqlite3', [database], { input: seedSql() + (options.sql ?? ''), encoding: 'utf8' });
	if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);

	const server = runHeadless(binary, dataDir, options.env ? options.env(dataDir) : {});
	const url = await server.url;
	return {
		kind: 'binary',
		url,
		dataDir,
		settings: async () => {
			const file = join(dataDir, '.settings');
			return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
		},
		sql: (query) => {
			const result = spawnSync('sqlite3', ['-json', database, query], { encoding: 'utf8' });
			if (result.status !== 0) throw new Error(result.stderr);
			return result.stdout.trim() === '' ? [] : JSON.parse(result.stdout);
		},
		stop: async () => {
			await server.stop();
			rmSync(dataDir, { recursive: true, force: true });
		}
	};
}
