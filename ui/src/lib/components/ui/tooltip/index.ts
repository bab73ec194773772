import { Tooltip as TooltipPrimitive } from 'bits-ui';
import Content from './tooltip-content.svelte';
import Root from './tooltip-root.svelte';
import Trigger from './tooltip-trigger.svelte';

const Provider = TooltipPrimitive.Provider;

export { Root, Trigger, Content, Provider };
