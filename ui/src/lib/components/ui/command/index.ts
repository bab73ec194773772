import { Command as CommandPrimitive } from 'bits-ui';
import Root from './command.svelte';
import Empty from './command-empty.svelte';
import Input from './command-input.svelte';
import Item from './command-item.svelte';
import List from './command-list.svelte';

const Group = CommandPrimitive.Group;
const GroupItems = CommandPrimitive.GroupItems;

export { Root, Empty, Input, Item, List, Group, GroupItems };
