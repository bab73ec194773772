export { default as Calendar } from './deferred-calendar.svelte';
