export { default as Calendar } from './calendar.svelte';
