import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import { firstViewInOneScript } from './first-view';

// The lucide icon modules draw through the interface's own icon component: the same markup as the
// library's, made without its per-icon derived values and spread attributes.
function iconsDrawnOnce(): Plugin {
	const icon = decodeURIComponent(new URL('./src/lib/components/ui/icon/icon.svelte', import.meta.url).pathname);
	return {
		name: 'ostrel-icons-drawn-once',
		enforce: 'pre',
		resolveId(source, importer) {
			if (source === '../Icon.svelte' && importer && /[\\/]@lucide[\\/]svelte[\\/]dist[\\/]icons[\\/]/.test(importer)) return icon;
			return null;
		}
	};
}

export default defineConfig({
	plugins: [iconsDrawnOnce(), tailwindcss(), sveltekit(), firstViewInOneScript()],
	build: { chunkSizeWarningLimit: 2000 },
	test: {
		include: ['tests/unit/**/*.test.ts'],
		environment: 'node',
		env: { TZ: 'Europe/Berlin' }
	}
});
