// See https://svelte.dev/docs/kit/types#app.d.ts
import type { NativeBridge, StartCall } from '$lib/bridge';

declare global {
	namespace App {}
	interface Window {
		__OSTREL__?: NativeBridge;
		/** The calls sent by the page's start script (app.html), until the bridge takes them. */
		__ostrelStart?: { at: number; calls: StartCall[] };
	}
}

export {};
