// The one client of the desktop shell, for both front-ends:
// - the native window injects `window.__OSTREL__` (invoke, listen, unlisten and the OS type);
// - the headless front-end answers `POST /ipc/<command>` with the JSON result (200) or the error
//   text as a JSON string (400), and streams events as Server-Sent Events on `GET /events`.
//   Its session is a cookie and a key for this origin, sent as a header (session.ts).
import { early, keepEarly } from './early';
import { followEvents, type StreamEvent } from './event-stream';
import { sessionHeaders } from './session';

export interface NativeBridge {
	invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
	listen(event: string, callback: (payload: unknown) => void): Promise<number>;
	unlisten(id: number): Promise<void> | void;
	osType?: string;
}

export interface BridgeEvent<T> {
	event: string;
	payload: T;
}

export type UnlistenFn = () => void;

const native = (): NativeBridge | undefined => (typeof window === 'undefined' ? undefined : window.__OSTREL__);

/** Which front-end shows the page: the native window, or the headless one in a browser tab. */
export const frontEnd = (): 'window' | 'headless' => (native() ? 'window' : 'headless');

/** Error of a command: the core's or the shell's message. */
export class CommandFailure extends Error {
	constructor(
		readonly command: string,
		message: string
	) {
		super(message);
		this.name = 'CommandFailure';
	}
}

async function invokeHeadless<T>(name: string, args: Record<string, unknown>): Promise<T> {
	const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json', ...sessionHeaders() },
		credentials: 'same-origin',
		body: JSON.stringify(args)
	});
	return readAnswer<T>(name, response);
}

/** A headless answer with its body read as text. */
export interface TextAnswer {
	ok: boolean;
	status: number;
	statusText: string;
	text: string;
}

/** The result of a command from the headless front-end's answer, or its failure. */
async function readAnswer<T>(name: string, response: Response): Promise<T> {
	const { ok, status, statusText } = response;
	return resultOf<T>(name, { ok, status, statusText, text: await response.text() });
}

function resultOf<T>(name: string, answer: TextAnswer): T {
	let body: unknown = null;
	try {
		body = answer.text === '' ? null : JSON.parse(answer.text);
	} catch {
		body = answer.text;
	}
	if (answer.ok) return body as T;
	throw new CommandFailure(name, typeof body === 'string' ? body : `${answer.status} ${answer.statusText}`);
}

/**
 * Calls a command of the core or of a shell plugin ("plugin:store|get") with its JSON arguments;
 * the same call started early for this page (see early.ts) answers instead when there is one.
 */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
	return early(name, args, () => send<T>(name, args));
}

async function send<T>(name: string, args: Record<string, unknown>): Promise<T> {
	const bridge = native();
	if (!bridge) return invokeHeadless<T>(name, args);
	return nativeAnswer<T>(name, bridge.invoke(name, args));
}

/** The native window's answer, its failure as an Error. */
async function nativeAnswer<T>(name: string, answer: Promise<unknown>): Promise<T> {
	try {
		return (await answer) as T;
	} catch (error) {
		if (error instanceof Error) throw error;
		throw new CommandFailure(name, typeof error === 'string' ? error : JSON.stringify(error));
	}
}

/** A call that the page's start script (app.html) sent before this script arrived. */
export interface StartCall {
	name: string;
	args: Record<string, unknown>;
	/** The native bridge's answer; on the headless front-end, a `TextAnswer`. */
	answer: Promise<unknown>;
}

/**
 * Takes over the calls of the page's start script: each is kept as an early call, read as the
 * transport that sent it is read (on the headless front-end the script has read each answer's
 * text already, while this script was still on its way: read only now, the bodies would wait for
 * tasks queued behind the page's first mount).
 */
export function takeStartCalls(): void {
	if (typeof window === 'undefined' || !window.__ostrelStart) return;
	const { at, calls } = window.__ostrelStart;
	delete window.__ostrelStart;
	for (const { name, args, answer } of calls) {
		const read = native()
			? nativeAnswer(name, answer)
			: answer.then((read) => resultOf(name, read as TextAnswer));
		keepEarly(name, args, read, at);
	}
}

takeStartCalls();

// Headless events: one stream for the page, opened with the first subscription, one listener
// per subscription.
let following = false;
let nextId = 1;
const headlessListeners = new Map<number, { event: string; handler: (data: string) => void }>();

function dispatch({ event, data }: StreamEvent): void {
	for (const entry of [...headlessListeners.values()]) {
		if (entry.event !== event) continue;
		try {
			entry.handler(data);
		} catch (error) {
			// The listener's failure is reported as the page's own; the stream and the other
			// listeners go on.
			setTimeout(() => {
				throw error;
			});
		}
	}
}

function follow(): void {
	if (following) return;
	following = true;
	void followEvents(dispatch).finally(() => (following = false));
}

function parsePayload(data: unknown): unknown {
	if (typeof data !== 'string' || data === '') return null;
	try {
		return JSON.parse(data);
	} catch {
		return data;
	}
}

function isWrapped(value: unknown): value is BridgeEvent<unknown> {
	return typeof value === 'object' && value !== null && 'event' in value && 'payload' in value;
}

/** Subscribes to an event of the core ("newWindowData", "idleDetected", "updateData"). */
export async function listen<T = unknown>(event: string, callback: (e: BridgeEvent<T>) => void): Promise<UnlistenFn> {
	const bridge = native();
	if (bridge) {
		const id = await bridge.listen(event, (value) =>
			callback(isWrapped(value) ? (value as BridgeEvent<T>) : { event, payload: value as T })
		);
		return () => void bridge.unlisten(id);
	}
	const id = nextId++;
	headlessListeners.set(id, { event, handler: (data) => callback({ event, payload: parsePayload(data) as T }) });
	follow();
	return () => unlisten(id);
}

export function unlisten(id: number): void {
	headlessListeners.delete(id);
}

// ---- Shell plugins -------------------------------------------------------------------------

/** A handle on one store file; reads and writes go through the shell. */
export class Store {
	private rid: number | null = null;
	private loading: Promise<void> | null = null;

	constructor(readonly path: string) {}

	private args(extra: Record<string, unknown> = {}) {
		return this.rid === null ? { path: this.path, ...extra } : { rid: this.rid, path: this.path, ...extra };
	}

	/**
	 * Opens the store in the shell once; later calls share the first load. A failed load is tried
	 * again by the next call, and the calls name the file themselves, so they do not depend on it.
	 */
	load(): Promise<void> {
		this.loading ??= invoke<unknown>('plugin:store|load', { path: this.path }).then(
			(rid) => {
				if (typeof rid === 'number') this.rid = rid;
			},
			(error) => {
				this.loading = null;
				console.error(error);
			}
		);
		return this.loading;
	}

	async get<T>(key: string): Promise<T | undefined> {
		await this.load();
		const value = await invoke<unknown>('plugin:store|get', this.args({ key }));
		// Some shells answer [value, exists].
		if (Array.isArray(value) && value.length === 2 && typeof value[1] === 'boolean') {
			return value[1] ? (value[0] as T) : undefined;
		}
		return value === null ? undefined : (value as T);
	}

	async set(key: string, value: unknown): Promise<void> {
		await this.load();
		await invoke('plugin:store|set', this.args({ key, value }));
	}

	async delete(key: string): Promise<void> {
		await this.load();
		await invoke('plugin:store|delete', this.args({ key }));
	}

	async save(): Promise<void> {
		await this.load();
		await invoke('plugin:store|save', this.args());
	}
}

export interface Update {
	version: string;
	rid?: number;
	[key: string]: unknown;
}

export const updater = {
	/** The available update, or null. */
	async check(): Promise<Update | null> {
		const update = await invoke<Update | null>('plugin:updater|check', {});
		return update && typeof update.version === 'string' ? update : null;
	},
	downloadAndInstall: (update: Update) =>
		invoke<void>('plugin:updater|download_and_install', update.rid === undefined ? {} : { rid: update.rid })
};

export type PermissionState = 'granted' | 'denied' | 'default' | 'prompt';

export const notification = {
	/** Whether notifications may be shown: the web view's own decision when made, else the shell's. */
	async isPermissionGranted(): Promise<boolean> {
		if (typeof Notification !== 'undefined' && Notification.permission !== 'default') {
			return Notification.permission === 'granted';
		}
		return (await invoke<boolean | null>('plugin:notification|is_permission_granted', {})) === true;
	},
	requestPermission: () => invoke<PermissionState>('plugin:notification|request_permission', {}),
	send: (title: string, body: string) => invoke<void>('plugin:notification|notify', { options: { title, body } })
};

export const processes = {
	relaunch: () => invoke<void>('plugin:process|restart', {})
};

export const appWindow = {
	label: 'main',
	isVisible: () => invoke<boolean>('plugin:window|is_visible', { label: 'main' }),
	hide: () => invoke<void>('plugin:window|hide', { label: 'main' }),
	minimize: () => invoke<void>('plugin:window|minimize', { label: 'main' })
};

export const os = {
	/** "linux", "windows", "macos" ...: injected by the native window, asked for on the headless one. */
	async type(): Promise<string> {
		const injected = native()?.osType;
		if (injected) return injected;
		return invoke<string>('plugin:os|os_type', {});
	}
};

export const autostart = {
	isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled', {}),
	enable: () => invoke<void>('plugin:autostart|enable', {}),
	disable: () => invoke<void>('plugin:autostart|disable', {})
};

export const app = {
	version: () => invoke<string>('plugin:app|version', {})
};
