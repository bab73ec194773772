import type { HandleClientError } from '@sveltejs/kit';
import { startFirstCalls } from '$lib/first-calls';

// The opening page's data calls: the page's start script (app.html) has normally sent them, and the
// bridge has taken them over; whatever it did not send goes out now, before the layout and the page
// are mounted.
startFirstCalls(location.pathname, new Date());

// Every unhandled error of the page goes to the console; the error page shows its message.
export const handleError: HandleClientError = ({ error, message }) => {
	console.error(error);
	return { message: error instanceof Error ? error.message : message };
};
