// The headless front-end's event stream, read with fetch: an EventSource cannot send the session
// header (see session.ts). The bridge answers `GET /events` with Server-Sent Events ("event: NAME",
// "data: JSON", comment lines to keep it alive); a stream that ends or breaks is opened again,
// after the `retry:` the stream last asked for, as an EventSource would. A refusal (the session is
// gone) ends it for good.
import { sessionHeaders } from './session';

export interface StreamEvent {
	event: string;
	data: string;
}

const DEFAULT_RETRY_MS = 1000;

/** Reads Server-Sent Events from text that arrives in pieces cut anywhere. */
export class EventStreamParser {
	private pending = '';
	private name = '';
	private data: string[] = [];
	/** The reconnection delay the stream asked for, if it did. */
	retry: number | null = null;

	/** The events that this piece completes. */
	push(text: string): StreamEvent[] {
		const events: StreamEvent[] = [];
		this.pending += text;
		let end: number;
		while ((end = this.pending.indexOf('\n')) >= 0) {
			const line = this.pending.slice(0, end).replace(/\r$/, '');
			this.pending = this.pending.slice(end + 1);
			if (line === '') {
				if (this.data.length > 0) events.push({ event: this.name || 'message', data: this.data.join('\n') });
				this.name = '';
				this.data = [];
				continue;
			}
			if (line.startsWith(':')) continue;
			const colon = line.indexOf(':');
			const field = colon < 0 ? line : line.slice(0, colon);
			const value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
			if (field === 'event') this.name = value;
			else if (field === 'data') this.data.push(value);
			else if (field === 'retry' && /^\d+$/.test(value)) this.retry = Number(value);
		}
		return events;
	}
}

/**
 * Opens the stream and hands each event to `deliver` until the bridge refuses it; reopens a
 * stream that ends or breaks.
 */
export async function followEvents(deliver: (event: StreamEvent) => void, url = '/events'): Promise<void> {
	let retry = DEFAULT_RETRY_MS;
	for (;;) {
		try {
			const response = await fetch(url, {
				headers: { Accept: 'text/event-stream', ...sessionHeaders() },
				credentials: 'same-origin',
				cache: 'no-store'
			});
			if (response.status >= 400 && response.status < 500) return;
			if (response.ok && response.body) {
				const parser = new EventStreamParser();
				const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
				for (;;) {
					const { value, done } = await reader.read();
					if (done) break;
					for (const event of parser.push(value)) deliver(event);
					if (parser.retry !== null) retry = parser.retry;
				}
			}
		} catch {
			// A broken connection: opened again below.
		}
		await new Promise((done) => setTimeout(done, retry));
	}
}
