import Action from './alert-dialog-action.svelte';
import Cancel from './alert-dialog-cancel.svelte';
import Content from './alert-dialog-content.svelte';
import Root from './alert-dialog-root.svelte';
import Trigger from './alert-dialog-trigger.svelte';
import Description from './alert-dialog-description.svelte';
import Footer from './alert-dialog-footer.svelte';
import Header from './alert-dialog-header.svelte';
import Title from './alert-dialog-title.svelte';

export { Root, Trigger, Action, Cancel, Content, Description, Footer, Header, Title };
