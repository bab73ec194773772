export { default as RangeCalendar } from './range-calendar.svelte';
