import Root from './table.svelte';
import Body from './table-body.svelte';
import Cell from './table-cell.svelte';
import Head from './table-head.svelte';
import Header from './table-header.svelte';
import Row from './table-row.svelte';

export { Root, Body, Cell, Head, Header, Row };
