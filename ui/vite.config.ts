import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { firstViewInOneScript } from './first-view';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), firstViewInOneScript()],
	build: { chunkSizeWarningLimit: 2000 },
	test: {
		include: ['tests/unit/**/*.test.ts'],
		environment: 'node',
		env: { TZ: 'Europe/Berlin' }
	}
});
