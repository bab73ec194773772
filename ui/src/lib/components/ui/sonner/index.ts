export { default as Toaster } from './deferred-sonner.svelte';
