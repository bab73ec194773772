import { firstAnswersRead } from '$lib/first-answers';
import { handOver } from '$lib/handed';
import { initialRange } from '$lib/range';
import { rangeFigures, rangeSeries } from '$lib/reports-requests';
import type { PageLoad } from './$types';

// The opening range's requests are sent here (taking the start script's calls when the page opens
// the application), and handed to the page with the answers that are in.
export const load: PageLoad = async () => {
	await firstAnswersRead(150);
	const range = initialRange(new Date());
	const [figures, series] = await Promise.all([handOver(rangeFigures(range)), handOver(rangeSeries(range))]);
	return { range, figures, series };
};
