import { Dialog as DialogPrimitive } from 'bits-ui';
import Content from './dialog-content.svelte';
import Root from './dialog-root.svelte';
import Trigger from './dialog-trigger.svelte';
import Footer from './dialog-footer.svelte';
import Header from './dialog-header.svelte';
import Title from './dialog-title.svelte';
import Description from './dialog-description.svelte';

const Close = DialogPrimitive.Close;

export { Root, Trigger, Close, Content, Footer, Header, Title, Description };
