import type { HandleClientError } from '@sveltejs/kit';

// Every unhandled error of the page goes to the console; the error page shows its message.
export const handleError: HandleClientError = ({ error, message }) => {
	console.error(error);
	return { message: error instanceof Error ? error.message : message };
};
