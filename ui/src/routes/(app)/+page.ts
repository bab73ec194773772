import { dashboardRound } from '$lib/dashboard-requests';
import { firstAnswersRead } from '$lib/first-answers';
import { dayWindow } from '$lib/format';
import { handOver } from '$lib/handed';
import type { PageLoad } from './$types';

// The opening day's round is sent here (taking the start script's calls when the page opens the
// application), and handed to the page with its answers when they are in.
export const load: PageLoad = async () => {
	await firstAnswersRead(150);
	const now = new Date();
	const window = dayWindow(now);
	return { now, round: await handOver(dashboardRound(window, window, 1, true)) };
};
