// The generated loading page in Chromium (../support/chromium.mjs), byte for byte
// from a made-up origin. Nothing leaves the machine: the page and the navigation it
// starts are answered here and every other request is refused.

import { readFileSync } from 'node:fs';

export const pageUrl = 'http://lumora.test/loading_page.html';

const usage = {
    LUMORA_LOADING_PAGE: 'the path of the generated loading page (<windows build>/generated/loading_page.html)',
    LUMORA_SITE_ROOT: 'the site root the page refreshes to, without a trailing slash (https://pasar.example)',
};

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set: ${usage[name]}`);
    return value;
}

export const pagePath = required('LUMORA_LOADING_PAGE');
export const siteRoot = required('LUMORA_SITE_ROOT');
export const pageBytes = readFileSync(pagePath);
export const siteRootUrl = new URL(`${siteRoot}/`).href;

// Opens the page in a new context and waits for its load event. Whatever the page
// navigates to next (the refresh) is answered "204 No Content", which ends that
// navigation and leaves the loading page on screen: a navigation left pending would also
// hold back every DevTools command to the page until it commits. `leaving` settles with
// that request and the milliseconds since the load event, or with null when none came
// within five seconds.
export async function openLoadingPage(browser, { javaScriptEnabled = true, viewport = { width: 1280, height: 720 } } = {}) {
    const context = await browser.newContext({ javaScriptEnabled, viewport, deviceScaleFactor: 1 });
    let loadedAt;
    let reportLeaving;
    const leaving = new Promise((resolve) => {
        reportLeaving = resolve;
        setTimeout(() => resolve(null), 5000).unref();
    });
    await context.route('**/*', async (route) => {
        const request = route.request();
        if (request.url() === pageUrl) {
            await route.fulfill({ status: 200, contentType: 'text/html', body: pageBytes });
        } else if (request.isNavigationRequest()) {
            reportLeaving({ url: request.url(), afterLoad: Date.now() - loadedAt });
            await route.fulfill({ status: 204 });
        } else {
            await route.abort();
        }
    });
    const page = await context.newPage();
    page.once('load', () => { loadedAt = Date.now(); });
    await page.goto(pageUrl, { waitUntil: 'load' });
    return { context, page, leaving };
}
