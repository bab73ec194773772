// See https://svelte.dev/docs/kit/types#app.d.ts
import type { NativeBridge } from '$lib/bridge';

declare global {
	namespace App {}
	interface Window {
		__OSTREL__?: NativeBridge;
	}
}

export {};
