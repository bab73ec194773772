export { default as RangeCalendar } from './deferred-range-calendar.svelte';
