import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Fresh modules per test: the early calls are module state.
async function load() {
	vi.resetModules();
	const commands = await import('../../src/lib/commands');
	const first = await import('../../src/lib/first-calls');
	return { ...commands, ...first };
}

let sent: { command: string; body: unknown }[];
let answer: (command: string) => { status: number; body: string };

beforeEach(() => {
	sent = [];
	answer = () => ({ status: 200, body: '[0, []]' });
	vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
		const command = decodeURIComponent(url.replace('/ipc/', ''));
		sent.push({ command, body: JSON.parse(String(init.body)) });
		const { status, body } = answer(command);
		return new Response(body, { status });
	});
});

afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
});

const NOW = new Date('2025-12-31T12:00:00+01:00');
const commandsSent = () => sent.map((s) => s.command);

// Loading the modules afresh is slow on a loaded machine.
describe('early calls', { timeout: 30_000 }, () => {
	it('the dashboard takes its early answers once; other arguments and later calls are sent', async () => {
		const c = await load();
		c.startFirstCalls('/', NOW);
		expect(commandsSent().sort()).toEqual([
			'select_daily_category_reports',
			'select_daily_keyword_reports',
			'select_daily_productivity_reports',
			'select_timeline_triggers',
			'select_triggers_with_pagination'
		]);
		const day = { from: new Date('2025-12-31T00:00:00+01:00'), to: new Date('2025-12-31T23:59:59+01:00') };
		await c.selectTriggersWithPagination(day.from, day.to, 1);
		await c.selectDailyKeywordReports(day.from, day.to);
		expect(sent).toHaveLength(5);
		await c.selectTriggersWithPagination(day.from, day.to, 2);
		await c.selectTriggersWithPagination(day.from, day.to, 1);
		expect(sent.slice(5).map((s) => s.body)).toMatchObject([{ currentPage: 2 }, { currentPage: 1 }]);
	});

	it('a category page sends its row, keywords, eight chart days and first activity page in one go', async () => {
		const c = await load();
		c.startFirstCalls('/categories/5', NOW);
		const counts = Object.fromEntries(['select_category_by_id', 'select_category_keywords', 'select_category_reports', 'select_category_triggers_with_pagination'].map((name) => [name, commandsSent().filter((s) => s === name).length]));
		expect(counts).toEqual({ select_category_by_id: 1, select_category_keywords: 1, select_category_reports: 8, select_category_triggers_with_pagination: 1 });
		// The page starting the same calls on its mount sends nothing twice.
		c.startCategoryCalls(5, NOW);
		expect(sent).toHaveLength(11);
	});

	it('the reports page sends the eight days\' figures, then the chart\'s eight days in one call', async () => {
		const c = await load();
		c.startFirstCalls('/reports', NOW);
		expect(commandsSent()).toEqual([
			'select_daily_productivity_reports',
			'select_daily_category_reports',
			'select_daily_keyword_reports',
			'select_daily_productivity_reports_for_days'
		]);
		expect((sent[3].body as { days: unknown[] }).days).toHaveLength(8);
	});

	it.each(['/macos/accessibility', '/categories/null', '/categories'])('%s starts nothing', async (path) => {
		const c = await load();
		c.startFirstCalls(path, NOW);
		expect(sent).toEqual([]);
	});

	it('a stale early call is not taken: the page asks again', async () => {
		const c = await load();
		const clock = vi.spyOn(performance, 'now').mockReturnValue(1000);
		c.startCategoryCalls(5, NOW);
		clock.mockReturnValue(1000 + 60_000);
		await c.selectCategoryKeywords(5);
		expect(commandsSent().filter((s) => s === 'select_category_keywords')).toHaveLength(2);
	});

	it('a command that may change the data drops the kept calls; reads do not', async () => {
		const c = await load();
		c.startCategoryCalls(5, NOW);
		await c.selectKeywords();
		await c.selectCategoryById(5);
		expect(commandsSent().filter((s) => s === 'select_category_by_id')).toHaveLength(1);
		await c.deleteCategoryKeyword(5, 3);
		await c.selectCategoryTriggersWithPagination(5, 1);
		expect(commandsSent().filter((s) => s === 'select_category_triggers_with_pagination')).toHaveLength(2);
	});

	it('waiting for the kept calls takes none and ends only when the last one has answered', async () => {
		const held: (() => void)[] = [];
		vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
			sent.push({ command: decodeURIComponent(url.replace('/ipc/', '')), body: JSON.parse(String(init.body)) });
			return new Promise<Response>((done) => held.push(() => done(new Response('[0, []]', { status: 200 }))));
		});
		const c = await load();
		const early = await import('../../src/lib/early');
		c.startCategoryCalls(5, NOW);
		let settled = false;
		void early.keptCallsSettled().then(() => (settled = true));
		held.slice(0, -1).forEach((release) => release());
		await new Promise((done) => setTimeout(done, 0));
		expect(settled).toBe(false);
		held.at(-1)!();
		await vi.waitFor(() => expect(settled).toBe(true));
		await c.selectCategoryTriggersWithPagination(5, 1);
		expect(sent).toHaveLength(11);
	});

	it('a failed early call fails for the page that takes it, with the core message', async () => {
		answer = (command) => (command === 'select_category_by_id' ? { status: 400, body: '"Category not found"' } : { status: 200, body: '[]' });
		const c = await load();
		c.startCategoryCalls(9, NOW);
		await expect(c.selectCategoryById(9)).rejects.toThrow('Category not found');
		expect(commandsSent().filter((s) => s === 'select_category_by_id')).toHaveLength(1);
	});
});
