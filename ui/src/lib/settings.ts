// Settings that point outside the application. Each can be set in the settings store (".settings");
// the analytics endpoint is empty by default, which sends nothing.
import type { Store } from './bridge';

export interface OutsideSettings {
	supportUrl: string;
	contactUrl: string;
	analyticsEndpoint: string;
	analyticsSite: string;
}

export const defaultOutsideSettings: OutsideSettings = {
	supportUrl: 'https://ostrel.fernwhirl.net/support',
	contactUrl: 'https://ostrel.fernwhirl.net/contact',
	analyticsEndpoint: '',
	analyticsSite: 'ostrel'
};

export async function outsideSettings(store: Store): Promise<OutsideSettings> {
	const read = async (key: keyof OutsideSettings) => {
		try {
			const value = await store.get<unknown>(key);
			return typeof value === 'string' ? value : defaultOutsideSettings[key];
		} catch {
			return defaultOutsideSettings[key];
		}
	};
	return {
		supportUrl: await read('supportUrl'),
		contactUrl: await read('contactUrl'),
		analyticsEndpoint: await read('analyticsEndpoint'),
		analyticsSite: await read('analyticsSite')
	};
}
