import { Popover as PopoverPrimitive } from 'bits-ui';
import Content from './popover-content.svelte';
import Root from './popover-root.svelte';
import Trigger from './popover-trigger.svelte';

const Close = PopoverPrimitive.Close;

export { Root, Trigger, Content, Close };
