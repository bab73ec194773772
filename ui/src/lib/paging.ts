// The rows of one activity page: the default of the paged commands and of the pager, and the size
// the pages ask for.
export const PAGE_SIZE = 17;
